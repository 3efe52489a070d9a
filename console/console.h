// The loader's console: formatted messages down to the UART.
//
//   console_printf -> lp_Print -> console_write -> uart_put_char -> UART
//
// Output is polled and synchronous: when a call returns, its bytes have been
// handed to the UART.  Nothing here keeps state between calls.
#pragma once

#include <cstdint>

#include "image/texts.h"

extern "C" {

// Sends one character: waits for THRE, stores the whole word to THR (the
// UART sends bits 7..0), waits for THRE again.
void uart_put_char(std::uint32_t character);

// Sends `length` bytes from `bytes`, a CR after each LF.  A chunk of exactly
// one NUL byte sends nothing; a length of 0 or less reads nothing.
// `context` is never read.
void console_write(std::uint32_t context, const char* bytes, std::int32_t length);

// Formats `format` with the 32-bit words at `args`, one word for each
// b, d, D, o, O, u, U, x, X, c or s conversion.  A literal run or field
// longer than 256 bytes prints "fatal error in lp_Print!" and never returns.
void lp_Print(const char* format, const std::uint32_t* args);

// Renders `value` in `base` into `buffer` and returns the bytes written:
// max(width, digits + sign).  Nothing behind the field is touched.
std::int32_t format_number(char* buffer, std::uint32_t value, std::uint32_t base,
                           std::uint32_t negative, std::int32_t width, std::uint32_t left_adjust,
                           char pad, std::uint32_t upper_case);

// printf for the loader: every argument is one 32-bit word (a number or the
// address of a string).
void console_printf(const char* format, ...);

// Where lp_Print stops after its overflow message; it never returns.
[[noreturn]] void lp_fatal_spin();

// The formatter's end marker (the texts block's leading empty string) and its
// overflow message.
LOADER_FIRST_TEXT_DECLARE(lp_end_marker);
LOADER_TEXT_DECLARE(lp_fatal_text);

}  // extern "C"
