# The bare decoder program (cross build): the LZMA SDK decoder alone, run on
# the board as the reference that every loader build's boot is measured
# against.  It is built once, with its own options (default -O2, over the
# same base flags as the loader), whatever options the loader's decoder has.
set(KORVANE_BARE_DECODER_OPT -O2 CACHE STRING
    "Optimisation of the bare LZMA SDK decoder, the boot-cost reference")

korvane_target_library(korvane_bare_sdk_decoder /usr/include/lzma/LzmaDec.c)
target_include_directories(korvane_bare_sdk_decoder PRIVATE /usr/include/lzma)
target_compile_definitions(korvane_bare_sdk_decoder PRIVATE _LZMA_PROB32)
target_compile_options(korvane_bare_sdk_decoder PRIVATE ${KORVANE_BARE_DECODER_OPT} -Wno-all -Wno-extra)

korvane_target_library(korvane_bare_decoder
    ${SRC}/tests/bench/bare_decoder_start.S
    ${SRC}/tests/bench/bare_decoder.cpp
    ${SRC}/loader/memcpy.cpp)
target_include_directories(korvane_bare_decoder PRIVATE /usr/include/lzma)
target_compile_definitions(korvane_bare_decoder PRIVATE _LZMA_PROB32)

set(bare_ld ${CMAKE_BINARY_DIR}/bare-decoder.ld)
add_custom_command(OUTPUT ${bare_ld}
    COMMAND mips-linux-gnu-cpp -P -undef -I${SRC} -o ${bare_ld} ${SRC}/tests/bench/bare_decoder.ld
    DEPENDS ${SRC}/tests/bench/bare_decoder.ld ${SRC}/tests/bench/bare_decoder_layout.h VERBATIM)
add_custom_target(bare_decoder_script DEPENDS ${bare_ld})
korvane_target_program(bare-decoder SCRIPT ${bare_ld} LIBS korvane_bare_decoder korvane_bare_sdk_decoder)
add_dependencies(bare-decoder bare_decoder_script)
