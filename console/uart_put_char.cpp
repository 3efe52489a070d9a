// uart_put_char: one character to the UART, polled before and after.
#include "console/console.h"
#include "console/uart.h"

namespace {

// Spin on fresh LSR loads until the holding register is free.  The line
// was set up by the boot monitor, so there is no timeout.
inline void wait_for_thre() {
    while ((uart::read32(uart::UART_BASE + uart::LSR) & uart::THRE) == 0) {
    }
}

}  // namespace

extern "C" void uart_put_char(std::uint32_t character) {
    wait_for_thre();
    // The whole word goes to THR; the UART sends its low 8 bits.
    uart::write32(uart::UART_BASE + uart::THR, character);
    // The character has left the holding register before we return.
    wait_for_thre();
}
