# The console for the board: UART output, console_write, the formatter.
korvane_target_library(korvane_console
    ${SRC}/console/uart_put_char.cpp
    ${SRC}/console/console_write.cpp
    ${SRC}/console/format_number.cpp
    ${SRC}/console/lp_print.cpp
    ${SRC}/console/console_printf.cpp
    ${SRC}/console/fatal_spin.cpp)
list(APPEND KORVANE_LOADER_LIBS korvane_console)
