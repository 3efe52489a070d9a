// Host seams for the console code.
//
// The host build links the real lp_Print, format_number, console_write and
// console_printf with:
//   - uart_put_char: records every word it is given (the line);
//   - lp_fatal_spin: throws FatalSpin, so a test sees that the call never
//     returned and what was sent before;
//   - console_write wrapped by the linker (--wrap=console_write): every
//     chunk lp_Print passes is recorded, then sent on to the real routine.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace console_test {

struct Chunk {
    std::uint32_t context;
    const char* bytes;
    std::int32_t length;
    std::string data;  // the chunk's bytes when length > 0
};

struct FatalSpin {};

// Clears the recorded chunks and line.
void reset();
const std::vector<Chunk>& chunks();
// Words given to uart_put_char, in order.
const std::vector<std::uint32_t>& uart_words();
// The bytes on the line: the low 8 bits of each word.
std::string line();

// A copy of `text` (NUL added) at an address that fits one 32-bit argument
// word, as every address does on the board.  Valid until the process ends.
const char* low_copy(const std::string& text);
std::uint32_t address_word(const char* low_text);

// An argument of lp_Print in a test table: a number, or a string that is
// copied to low memory and passed by its address.
struct Text {
    std::string text;
};
inline Text str(std::string text) { return Text{std::move(text)}; }
struct Arg {
    Arg(std::uint32_t value) : word(value) {}
    Arg(int value) : word(static_cast<std::uint32_t>(value)) {}
    Arg(Text text) : word(address_word(low_copy(text.text))) {}
    std::uint32_t word;
};

// Runs lp_Print on `format` with `args` after reset(); false when the call
// ended in the fatal spin instead of returning.
bool print(const std::string& format, const std::vector<Arg>& args);

}  // namespace console_test
