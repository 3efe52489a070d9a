// One directive of the format language, from its "%" to its conversion
// character:  "%" ["l"] ["-"] ["0"] [width digits] ["." digits] conversion.
// Each element is taken at most once and only in its place; whatever byte
// stands where the conversion belongs is the conversion character.
#pragma once

#include <cstdint>

namespace console {

// The formatter's field buffer; no run or field may be longer.
constexpr std::uint32_t FIELD_BUFFER_SIZE = 256;

struct Directive {
    std::uint32_t left_adjust;  // "-" given
    char pad;                   // '0' when the "0" flag was given, else ' '
    std::uint32_t width;        // decimal width; stops growing once above the buffer size
};

// Reads the directive whose "%" is at `format` and returns the address of
// its conversion character.
inline const char* read_directive(const char* format, Directive& directive) {
    const char* p = format + 1;
    // An "l" counts only directly after the "%"; it means nothing here.
    if (*p == 'l') {
        ++p;
    }
    directive.left_adjust = 0;
    if (*p == '-') {
        directive.left_adjust = 1;
        ++p;
    }
    directive.pad = ' ';
    if (*p == '0') {
        directive.pad = '0';
        ++p;
    }
    // Any width above the buffer size is fatal for a field, so the number
    // only has to stay above it: it cannot wrap however many digits follow.
    directive.width = 0;
    while (*p >= '0' && *p <= '9') {
        if (directive.width <= FIELD_BUFFER_SIZE) {
            directive.width = directive.width * 10 + static_cast<std::uint32_t>(*p - '0');
        }
        ++p;
    }
    // A precision is read over and kept nowhere.
    if (*p == '.') {
        ++p;
        while (*p >= '0' && *p <= '9') {
            ++p;
        }
    }
    return p;
}

// The conversions that take the next argument word; no other directive does.
inline bool takes_argument_word(char conversion) {
    switch (conversion) {
    case 'b':
    case 'd':
    case 'D':
    case 'o':
    case 'O':
    case 'u':
    case 'U':
    case 'x':
    case 'X':
    case 'c':
    case 's':
        return true;
    default:
        return false;
    }
}

}  // namespace console
