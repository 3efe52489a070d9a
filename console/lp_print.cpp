// lp_Print: the formatter behind console_printf.
//
// It walks the format once.  Literal runs go to console_write where they lie
// in the format; each numeric, character or string field is built in one
// 256-byte buffer in this call's frame and passed on before the next
// directive is read.  A run or field that would not fit the buffer prints
// the fatal text and stops the system.
#include <cstdint>

#include "console/console.h"
#include "console/directive.h"
#include "image/texts.h"

// The empty string that opens the texts block: its one NUL byte, sent as a
// one-byte chunk, ends every completed format without reaching the line.
LOADER_FIRST_TEXT(lp_end_marker);
LOADER_TEXT(lp_fatal_text, "fatal error in lp_Print!");

namespace {

using console::FIELD_BUFFER_SIZE;

constexpr std::int32_t FATAL_TEXT_LENGTH = sizeof("fatal error in lp_Print!") - 1;
static_assert(FATAL_TEXT_LENGTH == 24, "the fatal text has no line feed");

// Too long a run or field: the message alone, then the spin.  Nothing of the
// offending run or field has been sent, and nothing follows.
[[noreturn]] void fatal_overflow() {
    console_write(0, lp_fatal_text, FATAL_TEXT_LENGTH);
    lp_fatal_spin();
}

// Base of a numeric conversion.  Written as tests rather than a switch, so
// the compiler makes no lookup table: the image has no read-only data
// outside its texts block.
inline std::uint32_t numeric_base(char conversion) {
    if (conversion == 'b') {
        return 2;
    }
    if (conversion == 'o' || conversion == 'O') {
        return 8;
    }
    if (conversion == 'x' || conversion == 'X') {
        return 16;
    }
    return 10;  // d, D, u, U
}

// Right-adjusted: spaces, then the bytes; left-adjusted: the bytes, then
// spaces.  length >= count; the caller has checked length against the buffer.
inline void fill_field(char* field, const char* bytes, std::uint32_t count, std::uint32_t length,
                       std::uint32_t left_adjust) {
    const std::uint32_t spaces = length - count;
    char* out = field;
    if (left_adjust == 0) {
        for (std::uint32_t i = 0; i < spaces; ++i) {
            *out++ = ' ';
        }
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        *out++ = bytes[i];
    }
    if (left_adjust != 0) {
        for (std::uint32_t i = 0; i < spaces; ++i) {
            *out++ = ' ';
        }
    }
}

}  // namespace

extern "C" void lp_Print(const char* format, const std::uint32_t* args) {
    char field[FIELD_BUFFER_SIZE];
    const char* p = format;

    for (;;) {
        // A literal run, up to the next "%" or the end; empty runs are sent too.
        const char* run = p;
        std::uint32_t run_length = 0;
        while (*p != '\0' && *p != '%') {
            ++p;
            if (++run_length > FIELD_BUFFER_SIZE) {
                fatal_overflow();
            }
        }
        console_write(0, run, static_cast<std::int32_t>(run_length));
        if (*p == '\0') {
            console_write(0, lp_end_marker, 1);
            return;
        }

        console::Directive directive;
        p = console::read_directive(p, directive);
        const char conversion = *p;
        if (conversion == '\0') {
            // Cut off by the end of the format: dropped; the next pass sends
            // an empty run and the end marker.
            continue;
        }
        ++p;

        if (!console::takes_argument_word(conversion)) {
            // Printed as itself, in place; flags and width mean nothing.
            console_write(0, p - 1, 1);
            continue;
        }
        const std::uint32_t word = *args++;

        if (conversion == 'c') {
            const std::uint32_t length = directive.width == 0 ? 1 : directive.width;
            if (length > FIELD_BUFFER_SIZE) {
                fatal_overflow();
            }
            const char character = static_cast<char>(word & 0xFF);
            fill_field(field, &character, 1, length, directive.left_adjust);
            console_write(0, field, static_cast<std::int32_t>(length));
        } else if (conversion == 's') {
            const char* string = reinterpret_cast<const char*>(static_cast<std::uintptr_t>(word));
            // Counting can stop past the buffer size: the outcome is the same.
            std::uint32_t count = 0;
            while (count <= FIELD_BUFFER_SIZE && string[count] != '\0') {
                ++count;
            }
            const std::uint32_t length = directive.width > count ? directive.width : count;
            if (length > FIELD_BUFFER_SIZE) {
                fatal_overflow();
            }
            fill_field(field, string, count, length, directive.left_adjust);
            console_write(0, field, static_cast<std::int32_t>(length));
        } else {
            // Digits and sign never exceed 33 bytes, so only the width can
            // make a numeric field too long.
            if (directive.width > FIELD_BUFFER_SIZE) {
                fatal_overflow();
            }
            const bool is_signed = conversion == 'd' || conversion == 'D';
            const bool negative = is_signed && (word & 0x80000000u) != 0;
            // The magnitude of a negative word is its two's-complement
            // negation read unsigned: 0x80000000 stays 2147483648.
            const std::uint32_t value = negative ? 0u - word : word;
            const std::int32_t length = format_number(
                field, value, numeric_base(conversion), negative ? 1 : 0,
                static_cast<std::int32_t>(directive.width), directive.left_adjust, directive.pad,
                conversion == 'X' ? 1 : 0);
            console_write(0, field, length);
        }
    }
}
