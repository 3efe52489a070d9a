// The one error type of the board, and the hex rendering its messages use.
#pragma once

#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>

namespace korvane {

// Any failure of the board itself: a bad image, a bad map, an address
// outside RAM, or a Unicorn call that failed (with uc_strerror's text).
class BoardError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Eight lower-case hex digits, without 0x, as every board message shows an address.
inline std::string hex32(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%08x", value);
    return text;
}

}  // namespace korvane
