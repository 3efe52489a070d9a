// format_number: one 32-bit magnitude as text, built in the caller's buffer.
//
// The digits go in least significant first, the sign behind them, the fill
// behind that; one reversal in place then puts the field in reading order.
// Nothing is written past the returned count.
#include <cstdint>

#include "console/console.h"

namespace {

// The digit characters are computed, not looked up: no table in the image.
inline char digit_char(std::uint32_t digit, std::uint32_t upper_case) {
    if (digit < 10) {
        return static_cast<char>('0' + digit);
    }
    return static_cast<char>((upper_case != 0 ? 'A' : 'a') + (digit - 10));
}

// Reverse buffer[0..last] in place.
inline void reverse(char* buffer, std::int32_t last) {
    for (std::int32_t i = 0; i < last - i; ++i) {
        const char byte = buffer[i];
        buffer[i] = buffer[last - i];
        buffer[last - i] = byte;
    }
}

}  // namespace

extern "C" std::int32_t format_number(char* buffer, std::uint32_t value, std::uint32_t base,
                                      std::uint32_t negative, std::int32_t width,
                                      std::uint32_t left_adjust, char pad,
                                      std::uint32_t upper_case) {
    // The formatter asks only for 2, 8, 10 and 16; a base that could never
    // end the digit loop (0 or 1) is taken as decimal.
    if (base < 2) {
        base = 10;
    }

    // Digits, least significant first.  The stop test looks at the number the
    // digit came from, so 0 gives one "0" and no value a leading zero.
    std::int32_t length = 0;
    std::uint32_t rest = value;
    for (;;) {
        buffer[length++] = digit_char(rest % base, upper_case);
        if (rest < base) {
            break;
        }
        rest /= base;
    }
    if (negative != 0) {
        buffer[length++] = '-';
    }

    // The width is a minimum: it never cuts the digits.
    const std::int32_t count = length < width ? width : length;

    if (left_adjust != 0) {
        // Left-adjusted fields are filled with spaces, whatever the pad.
        for (std::int32_t i = length; i < count; ++i) {
            buffer[i] = ' ';
        }
        reverse(buffer, length - 1);
    } else if (negative != 0 && pad == '0') {
        // Zeros go between the sign and the digits: the sign moves to the
        // far end (the field's first byte once reversed).
        for (std::int32_t i = length - 1; i < count - 1; ++i) {
            buffer[i] = '0';
        }
        buffer[count - 1] = '-';
        reverse(buffer, count - 1);
    } else {
        for (std::int32_t i = length; i < count; ++i) {
            buffer[i] = pad;
        }
        reverse(buffer, count - 1);
    }
    return count;
}
