# Loader main routine, stream header, decoding step (cross build).
korvane_target_library(korvane_loader_code
    ${SRC}/loader/loader_run.cpp
    ${SRC}/loader/stream_header.cpp
    ${SRC}/loader/kernel_decode.cpp
    ${SRC}/loader/lzma_decode.cpp
    ${SRC}/loader/kernel_cache.cpp
    ${SRC}/loader/halt.cpp
    ${SRC}/loader/messages.cpp
    ${SRC}/loader/memcpy.cpp)
target_include_directories(korvane_loader_code PRIVATE /usr/include/lzma)
target_compile_definitions(korvane_loader_code PRIVATE _LZMA_PROB32)
list(APPEND KORVANE_LOADER_LIBS korvane_loader_code)

# The LZMA SDK's decoder, compiled from the installed lzma-dev sources.
korvane_target_library(korvane_lzma_decoder /usr/include/lzma/LzmaDec.c)
target_include_directories(korvane_lzma_decoder PRIVATE /usr/include/lzma)
target_compile_definitions(korvane_lzma_decoder PRIVATE _LZMA_PROB32)
target_compile_options(korvane_lzma_decoder PRIVATE ${KORVANE_DECODER_OPT} -Wno-all -Wno-extra)
list(APPEND KORVANE_LOADER_LIBS korvane_lzma_decoder)
