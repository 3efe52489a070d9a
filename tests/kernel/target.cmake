# The test kernel (cross build): entered by the loader at 0x80060000.
korvane_target_library(korvane_test_kernel ${SRC}/tests/kernel/start.S ${SRC}/tests/kernel/main.cpp)
korvane_target_program(test-kernel SCRIPT ${SRC}/tests/kernel/kernel.ld
    LIBS korvane_test_kernel korvane_console)
