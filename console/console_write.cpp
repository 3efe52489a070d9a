// console_write: the formatter's output routine, one chunk at a time.
#include <cstdint>

#include "console/console.h"
#include "console/uart.h"

extern "C" void console_write(std::uint32_t /*context*/, const char* bytes, std::int32_t length) {
    // lp_Print ends every format with a chunk of one NUL; it never reaches
    // the line and does not touch the UART.
    if (length == 1 && bytes[0] == '\0') {
        return;
    }
    for (std::int32_t i = 0; i < length; ++i) {
        // Each byte travels as a signed 8-bit value widened to a word; the
        // UART takes the low 8 bits, so 0x80..0xFF pass unchanged.
        const std::int8_t byte = static_cast<std::int8_t>(bytes[i]);
        uart_put_char(static_cast<std::uint32_t>(static_cast<std::int32_t>(byte)));
        // A line ends as LF CR on this console.
        if (byte == static_cast<std::int8_t>(uart::LF)) {
            uart_put_char(uart::CR);
        }
    }
}
