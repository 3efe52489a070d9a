#include "loader/halt.h"

#include "console/console.h"
#include "loader/messages.h"

extern "C" [[noreturn]] void halt_system() {
    console_printf(text_halted);
    // Nothing ends this loop but a reset of the board.
    for (;;) {
        asm volatile("");
    }
}
