// Expected fields of the number renderer and the formatter, built front to
// back from their definitions (the code under test builds them back to
// front and reverses them), for the fuzzers to compare against.
#pragma once

#include <cstdint>
#include <string>

namespace reference {

// Digits of `value` in `base` (2..36), most significant first.
inline std::string digits(std::uint32_t value, std::uint32_t base, bool upper_case) {
    std::string reversed;
    do {
        const std::uint32_t d = value % base;
        reversed += static_cast<char>(d < 10 ? '0' + d : (upper_case ? 'A' : 'a') + d - 10);
        value /= base;
    } while (value != 0);
    return std::string(reversed.rbegin(), reversed.rend());
}

// The field format_number writes: sign, digits and fill up to `width`.
inline std::string number_field(std::uint32_t value, std::uint32_t base, bool negative,
                                std::int64_t width, bool left_adjust, char pad, bool upper_case) {
    const std::string d = digits(value, base, upper_case);
    const std::string sign = negative ? "-" : "";
    const std::int64_t length = static_cast<std::int64_t>(d.size() + sign.size());
    const std::size_t fill = width > length ? static_cast<std::size_t>(width - length) : 0;
    if (left_adjust) return sign + d + std::string(fill, ' ');
    if (negative && pad == '0') return "-" + std::string(fill, '0') + d;
    return std::string(fill, pad) + sign + d;
}

// Right-adjusted: spaces in front; left-adjusted: spaces behind.
inline std::string padded(const std::string& bytes, std::size_t length, bool left_adjust) {
    const std::string spaces(length > bytes.size() ? length - bytes.size() : 0, ' ');
    return left_adjust ? bytes + spaces : spaces + bytes;
}

}  // namespace reference
