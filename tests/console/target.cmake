# The console-test program for the board (cross build): the real console
# code running the cases of tests/console/console_cases.h.
korvane_target_library(korvane_console_test_program
    ${SRC}/tests/console/console_test_start.S
    ${SRC}/tests/console/console_test_main.cpp)
korvane_target_program(console-test SCRIPT ${SRC}/tests/console/console_test.ld
    LIBS korvane_console_test_program korvane_console)
