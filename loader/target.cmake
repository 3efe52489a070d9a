# Loader main routine, stream header, decoding step (cross build).
korvane_target_library(korvane_loader_code
    ${SRC}/loader/loader_run.cpp
    ${SRC}/loader/stream_header.cpp
    ${SRC}/loader/kernel_decode.cpp
    ${SRC}/loader/kernel_cache.cpp
    ${SRC}/loader/halt.cpp
    ${SRC}/loader/messages.cpp
    ${SRC}/loader/memcpy.cpp)
list(APPEND KORVANE_LOADER_LIBS korvane_loader_code)

# The LZMA decoder, with options of its own (KORVANE_DECODER_OPT, after the
# loader's) so that the bench can build variants of it.
korvane_target_library(korvane_loader_decoder ${SRC}/loader/lzma_decode.cpp)
target_compile_options(korvane_loader_decoder PRIVATE ${KORVANE_DECODER_OPT})
list(APPEND KORVANE_LOADER_LIBS korvane_loader_decoder)

