// format_number: the field, its count, and the bytes it leaves alone.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

#include "console/console.h"

namespace {

struct NumberCase {
    std::uint32_t value;
    std::uint32_t base;
    std::uint32_t negative;
    std::int32_t width;
    std::uint32_t left_adjust;
    char pad;
    std::uint32_t upper_case;
    std::string field;
};

class FormatNumberFields : public testing::TestWithParam<NumberCase> {};

TEST_P(FormatNumberFields, WritesTheFieldAndNothingBehindIt) {
    const NumberCase& c = GetParam();
    char buffer[300];
    std::memset(buffer, 0xA5, sizeof buffer);
    const std::int32_t count = format_number(buffer, c.value, c.base, c.negative, c.width,
                                             c.left_adjust, c.pad, c.upper_case);
    ASSERT_EQ(count, static_cast<std::int32_t>(c.field.size()));
    EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(count)), c.field);
    for (std::size_t i = static_cast<std::size_t>(count); i < sizeof buffer; ++i) {
        ASSERT_EQ(static_cast<unsigned char>(buffer[i]), 0xA5) << "byte " << i << " written";
    }
}

constexpr std::uint32_t no = 0;
constexpr std::uint32_t yes = 1;

const std::string ones32(32, '1');

INSTANTIATE_TEST_SUITE_P(
    console, FormatNumberFields,
    testing::Values(
        NumberCase{42, 10, no, 0, no, ' ', no, "42"},
        NumberCase{42, 10, yes, 0, no, ' ', no, "-42"},
        NumberCase{42, 10, no, 5, no, ' ', no, "   42"},
        NumberCase{42, 10, yes, 5, no, ' ', no, "  -42"},
        NumberCase{42, 10, no, 5, no, '0', no, "00042"},
        NumberCase{42, 10, yes, 5, no, '0', no, "-0042"},
        NumberCase{42, 10, yes, 4, no, '0', no, "-042"},
        NumberCase{42, 10, yes, 3, no, '0', no, "-42"},
        NumberCase{42, 10, yes, 2, no, '0', no, "-42"},
        NumberCase{42, 10, no, 5, yes, ' ', no, "42   "},
        NumberCase{42, 10, no, 5, yes, '0', no, "42   "},
        NumberCase{42, 10, yes, 5, yes, ' ', no, "-42  "},
        NumberCase{42, 10, yes, 5, yes, '0', no, "-42  "},
        NumberCase{42, 10, yes, 8, no, '0', no, "-0000042"},
        NumberCase{0x80060000, 16, no, 8, no, '0', no, "80060000"},
        NumberCase{0x80060000, 16, no, 8, no, '0', yes, "80060000"},
        NumberCase{0xBEEF, 16, no, 8, no, '0', yes, "0000BEEF"},
        NumberCase{0xBEEF, 16, no, 8, no, ' ', no, "    beef"},
        NumberCase{0x1ABCD, 16, no, 4, no, '0', no, "1abcd"},
        NumberCase{0x1F, 16, no, 10, yes, '0', no, "1f        "},
        NumberCase{0xDEADBEEF, 16, no, 0, no, ' ', no, "deadbeef"},
        NumberCase{0xDEADBEEF, 16, no, 0, no, ' ', 0xFF000000, "DEADBEEF"},
        NumberCase{0, 10, no, 0, no, ' ', no, "0"},
        NumberCase{0, 10, no, 3, no, '0', no, "000"},
        NumberCase{0, 16, no, 8, no, '0', yes, "00000000"},
        NumberCase{0, 10, yes, 0, no, ' ', no, "-0"},
        NumberCase{0, 10, yes, 4, no, '0', no, "-000"},
        NumberCase{0, 10, yes, 4, yes, '0', no, "-0  "},
        NumberCase{5, 2, no, 0, no, ' ', no, "101"},
        NumberCase{8, 8, no, 0, no, ' ', no, "10"},
        NumberCase{0xFFFFFFFF, 8, no, 0, no, ' ', no, "37777777777"},
        NumberCase{0xFFFFFFFF, 10, no, 0, no, ' ', no, "4294967295"},
        NumberCase{0xFFFFFFFF, 16, no, 0, no, ' ', yes, "FFFFFFFF"},
        NumberCase{0x80000000, 10, yes, 0, no, ' ', no, "-2147483648"},
        NumberCase{0x80000000, 10, yes, 12, no, '0', no, "-02147483648"},
        NumberCase{0xFFFFFFFF, 2, yes, 0, no, ' ', no, "-" + ones32},
        NumberCase{0xFFFFFFFF, 2, yes, 34, no, '0', no, "-0" + ones32},
        // Widths that ask for nothing.
        NumberCase{42, 10, no, -1, no, '0', no, "42"},
        NumberCase{42, 10, yes, -5, no, '0', no, "-42"},
        NumberCase{42, 10, yes, INT_MIN, no, '0', no, "-42"},
        NumberCase{42, 10, yes, INT_MIN, yes, ' ', no, "-42"},
        // Large widths are honoured in full; refusing them is the caller's job.
        NumberCase{1, 10, no, 256, no, ' ', no, std::string(255, ' ') + "1"},
        NumberCase{1, 10, no, 257, no, ' ', no, std::string(256, ' ') + "1"},
        // A pad other than space or '0' behaves as the space does.
        NumberCase{42, 10, no, 6, no, '*', no, "****42"},
        NumberCase{42, 10, yes, 6, no, '*', no, "***-42"},
        NumberCase{42, 10, yes, 6, yes, '*', no, "-42   "},
        // Any nonzero word sets a flag.
        NumberCase{42, 10, 0x80000000, 5, no, '0', no, "-0042"},
        NumberCase{42, 10, no, 5, 0x100, '0', no, "42   "},
        // Bases beyond the formatter's four follow the same rules.
        NumberCase{35, 36, no, 0, no, ' ', yes, "Z"},
        NumberCase{26, 3, no, 0, no, ' ', no, "222"}));

TEST(console, FormatNumberTakesBaseBelowTwoAsDecimal) {
    for (std::uint32_t base : {0u, 1u}) {
        char buffer[16];
        const std::int32_t count = format_number(buffer, 1234, base, 0, 0, 0, ' ', 0);
        EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(count)), "1234") << base;
    }
}

}  // namespace
