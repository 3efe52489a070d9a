// format_number on random parameters: every base from 2 to 36, any flag
// words, widths from -1000 to 300.  The field must match its definition and
// nothing at or behind the returned count may change.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/reference_field.h"

extern "C" std::int32_t format_number(char* buffer, std::uint32_t value, std::uint32_t base,
                                      std::uint32_t negative, std::int32_t width,
                                      std::uint32_t left_adjust, char pad,
                                      std::uint32_t upper_case);

namespace {

struct Input {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t pos = 0;
    std::uint32_t word() {
        std::uint32_t w = 0;
        for (int i = 0; i < 4; i++) w |= static_cast<std::uint32_t>(byte()) << (8 * i);
        return w;
    }
    std::uint8_t byte() { return pos < size ? data[pos++] : 0; }
};

// Flags arrive as whole words; most inputs should still see 0 and 1.
std::uint32_t flag(Input& in) {
    const std::uint8_t selector = in.byte();
    if (selector < 0x60) return 0;
    if (selector < 0xC0) return 1;
    return in.word() | 0x100;  // some other nonzero word
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Input in{data, size};
    const std::uint32_t value = in.word();
    const std::uint32_t base = 2 + in.byte() % 35;
    const std::uint32_t negative = flag(in);
    const std::int32_t width = static_cast<std::int32_t>((in.byte() | in.byte() << 8) % 1301) - 1000;
    const std::uint32_t left_adjust = flag(in);
    const char pad = static_cast<char>(in.byte());
    const std::uint32_t upper_case = flag(in);

    const std::string expected = reference::number_field(value, base, negative != 0, width,
                                                         left_adjust != 0, pad, upper_case != 0);
    // The buffer the formatter would have to give for this width, exactly:
    // ASan reports any byte written behind it.
    const std::size_t capacity = width > 33 ? static_cast<std::size_t>(width) : 33;
    char* buffer = static_cast<char*>(std::malloc(capacity));
    // A fill byte that the field itself can never hold.
    const char fill = pad == '\xA5' ? '\xA6' : '\xA5';
    std::memset(buffer, fill, capacity);

    const std::int32_t count =
        format_number(buffer, value, base, negative, width, left_adjust, pad, upper_case);
    FUZZ_CHECK(count >= 1 && static_cast<std::size_t>(count) == expected.size(),
               "count is max(width, digits + sign)");
    FUZZ_CHECK(std::memcmp(buffer, expected.data(), expected.size()) == 0, "field bytes");
    for (std::size_t i = expected.size(); i < capacity; i++) {
        FUZZ_CHECK(buffer[i] == fill, "a byte behind the field changed");
    }
    std::free(buffer);
    return 0;
}
