// format_number: the field, its count, and the bytes it leaves alone.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

#include "console/console.h"

namespace {

// Calls format_number with one set of parameters per case and compares the returned count and the
// bytes written with the expected field. The buffer is filled with a marker byte first, so a write
// behind the field shows up, a terminating NUL included. The table goes from plain numbers through
// padding and extreme values to unusual widths, pads, flags and bases, and a separate test takes
// the bases below two.
struct NumberCase {
    const char* name;
    std::uint32_t value;
    std::uint32_t base;
    // The sign comes from this flag alone, and value is the magnitude: 42 with the flag gives
    // "-42", 0 gives "-0", and 0xFFFFFFFF without it gives 4294967295.
    std::uint32_t negative;
    // A minimum and never a limit: 0x1ABCD in hex with width 4 still prints all five digits.
    std::int32_t width;
    std::uint32_t left_adjust;
    // Used for right-adjusted fields; a left-adjusted field is filled with spaces whatever the pad
    // is.
    char pad;
    std::uint32_t upper_case;
    std::string field;
};

class FormatNumberFields : public testing::TestWithParam<NumberCase> {};

TEST_P(FormatNumberFields, WritesTheFieldAndNothingBehindIt) {
    const NumberCase& c = GetParam();
    // The widest field in the table has 257 bytes, which leaves at least 43 marker bytes to check
    // behind it.
    char buffer[300];
    std::memset(buffer, 0xA5, sizeof buffer);
    const std::int32_t count = format_number(buffer, c.value, c.base, c.negative, c.width,
                                             c.left_adjust, c.pad, c.upper_case);
    // This must stop the test on a mismatch, because the lines below use count as a size and a
    // negative one would turn into a huge length.
    ASSERT_EQ(count, static_cast<std::int32_t>(c.field.size()));
    EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(count)), c.field);
    // The check starts right at index count, where a terminator would go.
    for (std::size_t i = static_cast<std::size_t>(count); i < sizeof buffer; ++i) {
        ASSERT_EQ(static_cast<unsigned char>(buffer[i]), 0xA5) << "byte " << i << " written";
    }
}

// The flag parameters are whole words, so the table can also pass values such as 0x100 or
// 0x80000000 to show that bits above the lowest count too.
constexpr std::uint32_t no = 0;
constexpr std::uint32_t yes = 1;

// The 32 binary digits of 0xFFFFFFFF, the longest digit string a word can give.
const std::string ones32(32, '1');

// Where the padding goes depends on the pad. Zeros go between sign and digits: 42, negative, width
// 5 takes one byte for the sign and two for the digits, so two zeros make "-0042". A space or '*'
// goes before the sign, as in "  -42". The sign counts towards the width, so at width 3 "-42" gets
// no zero. Zero still prints one digit, which is why width 3 with '0' gives "000".
INSTANTIATE_TEST_SUITE_P(
    console, FormatNumberFields,
    testing::Values(
        NumberCase{"dec", 42, 10, no, 0, no, ' ', no, "42"},
        NumberCase{"dec_negative", 42, 10, yes, 0, no, ' ', no, "-42"},
        NumberCase{"dec_width5_space", 42, 10, no, 5, no, ' ', no, "   42"},
        NumberCase{"dec_negative_width5_space", 42, 10, yes, 5, no, ' ', no, "  -42"},
        NumberCase{"dec_width5_zero", 42, 10, no, 5, no, '0', no, "00042"},
        NumberCase{"dec_negative_width5_zero", 42, 10, yes, 5, no, '0', no, "-0042"},
        NumberCase{"dec_negative_width4_zero", 42, 10, yes, 4, no, '0', no, "-042"},
        NumberCase{"dec_negative_width3_zero", 42, 10, yes, 3, no, '0', no, "-42"},
        NumberCase{"dec_negative_width2_zero", 42, 10, yes, 2, no, '0', no, "-42"},
        NumberCase{"dec_width5_left_space", 42, 10, no, 5, yes, ' ', no, "42   "},
        NumberCase{"dec_width5_left_zero", 42, 10, no, 5, yes, '0', no, "42   "},
        NumberCase{"dec_negative_width5_left_space", 42, 10, yes, 5, yes, ' ', no, "-42  "},
        NumberCase{"dec_negative_width5_left_zero", 42, 10, yes, 5, yes, '0', no, "-42  "},
        NumberCase{"dec_negative_width8_zero", 42, 10, yes, 8, no, '0', no, "-0000042"},
        NumberCase{"hex_link_address", 0x80060000, 16, no, 8, no, '0', no, "80060000"},
        NumberCase{"hex_link_address_upper", 0x80060000, 16, no, 8, no, '0', yes, "80060000"},
        NumberCase{"hex_upper_width8_zero", 0xBEEF, 16, no, 8, no, '0', yes, "0000BEEF"},
        NumberCase{"hex_width8_space", 0xBEEF, 16, no, 8, no, ' ', no, "    beef"},
        NumberCase{"hex_wider_than_width", 0x1ABCD, 16, no, 4, no, '0', no, "1abcd"},
        NumberCase{"hex_width10_left_zero", 0x1F, 16, no, 10, yes, '0', no, "1f        "},
        NumberCase{"hex", 0xDEADBEEF, 16, no, 0, no, ' ', no, "deadbeef"},
        NumberCase{"hex_upper_flag_high_bits", 0xDEADBEEF, 16, no, 0, no, ' ', 0xFF000000,
                   "DEADBEEF"},
        NumberCase{"zero", 0, 10, no, 0, no, ' ', no, "0"},
        NumberCase{"zero_width3_zero", 0, 10, no, 3, no, '0', no, "000"},
        NumberCase{"zero_hex_upper_width8_zero", 0, 16, no, 8, no, '0', yes, "00000000"},
        NumberCase{"zero_negative", 0, 10, yes, 0, no, ' ', no, "-0"},
        NumberCase{"zero_negative_width4_zero", 0, 10, yes, 4, no, '0', no, "-000"},
        NumberCase{"zero_negative_width4_left", 0, 10, yes, 4, yes, '0', no, "-0  "},
        NumberCase{"binary", 5, 2, no, 0, no, ' ', no, "101"},
        NumberCase{"octal", 8, 8, no, 0, no, ' ', no, "10"},
        NumberCase{"octal_max", 0xFFFFFFFF, 8, no, 0, no, ' ', no, "37777777777"},
        NumberCase{"dec_max", 0xFFFFFFFF, 10, no, 0, no, ' ', no, "4294967295"},
        NumberCase{"hex_upper_max", 0xFFFFFFFF, 16, no, 0, no, ' ', yes, "FFFFFFFF"},
        NumberCase{"dec_most_negative", 0x80000000, 10, yes, 0, no, ' ', no, "-2147483648"},
        NumberCase{"dec_most_negative_width12_zero", 0x80000000, 10, yes, 12, no, '0', no,
                   "-02147483648"},
        NumberCase{"binary_negative_max", 0xFFFFFFFF, 2, yes, 0, no, ' ', no, "-" + ones32},
        NumberCase{"binary_negative_max_width34_zero", 0xFFFFFFFF, 2, yes, 34, no, '0', no,
                   "-0" + ones32},
        // Widths that ask for nothing.
        NumberCase{"width_minus1", 42, 10, no, -1, no, '0', no, "42"},
        NumberCase{"width_minus5_negative", 42, 10, yes, -5, no, '0', no, "-42"},
        NumberCase{"width_int_min_zero", 42, 10, yes, INT_MIN, no, '0', no, "-42"},
        NumberCase{"width_int_min_left", 42, 10, yes, INT_MIN, yes, ' ', no, "-42"},
        // Large widths are honoured in full; refusing them is the caller's job.
        NumberCase{"width256", 1, 10, no, 256, no, ' ', no, std::string(255, ' ') + "1"},
        NumberCase{"width257", 1, 10, no, 257, no, ' ', no, std::string(256, ' ') + "1"},
        // A pad other than space or '0' behaves as the space does.
        NumberCase{"pad_star", 42, 10, no, 6, no, '*', no, "****42"},
        NumberCase{"pad_star_negative", 42, 10, yes, 6, no, '*', no, "***-42"},
        NumberCase{"pad_star_negative_left", 42, 10, yes, 6, yes, '*', no, "-42   "},
        // Any nonzero word sets a flag.
        NumberCase{"negative_flag_high_bit", 42, 10, 0x80000000, 5, no, '0', no, "-0042"},
        NumberCase{"left_flag_bit8", 42, 10, no, 5, 0x100, '0', no, "42   "},
        // Bases beyond the formatter's four follow the same rules.
        NumberCase{"base36", 35, 36, no, 0, no, ' ', yes, "Z"},
        NumberCase{"base3", 26, 3, no, 0, no, ' ', no, "222"}),
    [](const testing::TestParamInfo<NumberCase>& info) { return std::string(info.param.name); });

// Neither base can produce digits: dividing by 0 is undefined and dividing by 1 never makes the
// value smaller. Both fall back to base 10.
TEST(console, FormatNumberTakesBaseBelowTwoAsDecimal) {
    for (std::uint32_t base : {0u, 1u}) {
        char buffer[16];
        const std::int32_t count = format_number(buffer, 1234, base, 0, 0, 0, ' ', 0);
        // The field has no terminator, so the string is built from the count.
        EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(count)), "1234") << base;
    }
}

}  // namespace
