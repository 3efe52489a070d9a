# The bare decoder program (cross build): the LZMA SDK decoder as the loader
# builds it, run alone on the board as the boot's reference.
if(TARGET korvane_lzma_decoder)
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
  korvane_target_program(bare-decoder SCRIPT ${bare_ld} LIBS korvane_bare_decoder korvane_lzma_decoder)
  add_dependencies(bare-decoder bare_decoder_script)
endif()
