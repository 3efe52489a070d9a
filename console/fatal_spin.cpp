// lp_fatal_spin: where the formatter stops the system after its overflow
// message.  Interrupts are off, so only a reset of the board ends the loop.
#include "console/console.h"

extern "C" [[noreturn]] void lp_fatal_spin() {
    for (;;) {
        asm volatile("");
    }
}
