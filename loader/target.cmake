# Loader main routine, stream header, decoding step (cross build).
korvane_target_library(korvane_loader_code ${SRC}/loader/loader_run.cpp)
list(APPEND KORVANE_LOADER_LIBS korvane_loader_code)
