// lp_Print: the format language, the chunks it passes, its limits and the
// fatal path.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "console/console.h"
#include "tests/console/recorder.h"

namespace {

using console_test::Arg;
using console_test::chunks;
using console_test::line;
using console_test::print;
using console_test::str;
using namespace std::string_literals;

// Runs lp_Print over tables of formats and arguments and compares the bytes that reach the line.
// The print() helper tells whether lp_Print returned, which separates the ordinary suites from the
// fatal one; both share one case type, whose expected bytes are the whole output in the former and
// the part before the fatal text in the latter. Later tests look at the separate chunks in the
// recorder, at how many argument words each directive takes, and at console_printf on top of
// lp_Print.
const std::string fatal_text = "fatal error in lp_Print!";

struct FormatCase {
    std::string format;
    std::vector<Arg> args;
    std::string uart;  // the bytes on the line
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// FormatCase. Without it a case would be shown as a dump of its raw bytes. The suites here give
// their cases no names, so this text is what identifies a failing one.
void PrintTo(const FormatCase& c, std::ostream* os) { *os << '"' << c.format << '"'; }

class LpPrintFormats : public testing::TestWithParam<FormatCase> {};

TEST_P(LpPrintFormats, SendsTheBytes) {
    const FormatCase& c = GetParam();
    // Stops here if the fatal path ran, since the line would then end in the fatal text and the
    // comparison would say little.
    ASSERT_TRUE(print(c.format, c.args)) << "fatal path taken";
    EXPECT_EQ(line(), c.uart);
}

// The same word reads differently by conversion: 0xFFFFFFFF is 4294967295 under "%u", while "%d"
// takes the top bit as the sign. A precision is parsed and then ignored, so "%.3d" of 42 gives
// "42" and not "042". One 'l' is accepted directly after the '%', even before a '-': "%l-5d" is a
// left-adjusted field of width 5.
INSTANTIATE_TEST_SUITE_P(
    console_conversions, LpPrintFormats,
    testing::Values(
        FormatCase{"%d", {-42}, "-42"},
        FormatCase{"%d", {0x80000000u}, "-2147483648"},
        FormatCase{"%u", {0xFFFFFFFFu}, "4294967295"},
        FormatCase{"%D", {-7}, "-7"},
        FormatCase{"%U", {7}, "7"},
        FormatCase{"%O", {8}, "10"},
        FormatCase{"%o", {0xFFFFFFFFu}, "37777777777"},
        FormatCase{"%u", {-1}, "4294967295"},
        FormatCase{"%x", {0xDEADBEEFu}, "deadbeef"},
        FormatCase{"%X", {0xDEADBEEFu}, "DEADBEEF"},
        FormatCase{"%08X", {0xBEEF}, "0000BEEF"},
        FormatCase{"%08x", {0x80060000u}, "80060000"},
        FormatCase{"%04x", {0x1ABCD}, "1abcd"},
        FormatCase{"%b", {5}, "101"},
        FormatCase{"%b", {0xFFFFFFFFu}, std::string(32, '1')},
        FormatCase{"%5d", {42}, "   42"},
        FormatCase{"%-5d", {42}, "42   "},
        FormatCase{"%05d", {-42}, "-0042"},
        FormatCase{"%-05d", {-42}, "-42  "},
        FormatCase{"%00005d", {42}, "00042"},
        FormatCase{"%5.3d", {42}, "   42"},
        FormatCase{"%.3d", {42}, "42"},
        FormatCase{"%ld", {42}, "42"},
        FormatCase{"%l-5d]", {42}, "42   ]"}));

// The parts of a directive have a fixed order: one 'l', one '-', zeros, width, precision,
// conversion. The first character that does not fit is printed as itself, and the rest is ordinary
// text. In "%lld" the first 'l' is taken, the second is printed and "d" follows, giving "ld". Such
// a directive takes no word, so "%i %d" with 1 and 2 prints "i 1". A width in front of '%' is not
// checked against the limit, so "%300%" is not fatal. A format that ends inside a directive prints
// nothing for it.
INSTANTIATE_TEST_SUITE_P(
    console_odd_directives, LpPrintFormats,
    testing::Values(
        FormatCase{"%lld", {42}, "ld"},
        FormatCase{"%-l5d", {42}, "l5d"},
        FormatCase{"%0-5d", {42}, "-5d"},
        FormatCase{"%l%d", {7}, "%d"},
        FormatCase{"%%", {}, "%"},
        FormatCase{"%5%", {}, "%"},
        FormatCase{"%-%", {}, "%"},
        FormatCase{"%0%", {}, "%"},
        FormatCase{"%300%", {}, "%"},
        FormatCase{"%3000000000%", {}, "%"},
        FormatCase{"%B", {1}, "B"},
        FormatCase{"%C", {1}, "C"},
        FormatCase{"%S", {1}, "S"},
        FormatCase{"%i %d", {1, 2}, "i 1"},
        FormatCase{"%+d", {1}, "+d"},
        FormatCase{"%*d", {1}, "*d"},
        FormatCase{"% d", {1}, " d"},
        FormatCase{"%#x", {1}, "#x"},
        FormatCase{"%hd", {1}, "hd"},
        FormatCase{"\xE9%\xE9", {}, "\xE9\xE9"},
        FormatCase{"a%", {1}, "a"},
        FormatCase{"a%-05", {1}, "a"},
        FormatCase{"a%l", {1}, "a"},
        FormatCase{"%.", {42}, ""},
        FormatCase{"%5.", {42}, ""},
        FormatCase{"%-5", {42}, ""}));

// Characters and strings are padded with spaces even when the directive asks for zeros, and a
// precision does not shorten a string. "%c" uses the low byte of its word, so 0x12345641 prints
// "A". A NUL printed with "%c" is a one-byte chunk, which console_write drops; with "%2c" it is
// part of a two-byte chunk and does reach the line.
INSTANTIATE_TEST_SUITE_P(
    console_characters_and_strings, LpPrintFormats,
    testing::Values(
        FormatCase{"%5c", {0x41}, "    A"},
        FormatCase{"%-5c", {0x41}, "A    "},
        FormatCase{"%05c", {0x41}, "    A"},
        FormatCase{"%c", {0x41}, "A"},
        FormatCase{"%0c", {0x41}, "A"},
        FormatCase{"%-0c", {0x41}, "A"},
        FormatCase{"%c", {0x12345641}, "A"},
        FormatCase{"%c", {0}, ""},
        FormatCase{"%2c", {0}, " \0"s},
        FormatCase{"%-2c", {0}, "\0 "s},
        FormatCase{"%c", {0x0A}, "\n\r"},
        FormatCase{"%10s", {str("abc")}, "       abc"},
        FormatCase{"%-10s", {str("abc")}, "abc       "},
        FormatCase{"%010s", {str("abc")}, "       abc"},
        FormatCase{"%2s", {str("abc")}, "abc"},
        FormatCase{"%.2s", {str("abc")}, "abc"},
        FormatCase{"%s", {str("")}, ""},
        FormatCase{"%3s]", {str("")}, "   ]"},
        FormatCase{"%s", {str("a\nb")}, "a\n\rb"},
        FormatCase{"%s-%c-%d", {str("ab"), 0x43, 5}, "ab-C-5"},
        FormatCase{"%d %d %d %d %d %d", {1, 2, 3, 4, 5, 6}, "1 2 3 4 5 6"},
        FormatCase{"Starting kernel at %08x...\n\n", {0x80060000u},
                   "Starting kernel at 80060000...\n\r\n\r"}));

// The lengths at the limit: 256 bytes is the most a run or a field may have.
INSTANTIATE_TEST_SUITE_P(
    console_limits, LpPrintFormats,
    testing::Values(
        FormatCase{std::string(256, 'r'), {}, std::string(256, 'r')},
        FormatCase{std::string(200, 'r') + "%c" + std::string(200, 's'), {0x43},
                   std::string(200, 'r') + "C" + std::string(200, 's')},
        FormatCase{"hi%d" + std::string(256, 'r'), {5}, "hi5" + std::string(256, 'r')},
        FormatCase{"%256d", {1}, std::string(255, ' ') + "1"},
        FormatCase{"%0256x", {0xABC}, std::string(253, '0') + "abc"},
        FormatCase{"%-256x", {0xABC}, "abc" + std::string(253, ' ')},
        FormatCase{"%256c", {0x41}, std::string(255, ' ') + "A"},
        FormatCase{"%-256c", {0x41}, "A" + std::string(255, ' ')},
        FormatCase{"%256s", {str("abc")}, std::string(253, ' ') + "abc"},
        FormatCase{"%s", {str(std::string(256, 'q'))}, std::string(256, 'q')},
        FormatCase{"%s|%s", {str(std::string(256, 'q')), str(std::string(256, 'w'))},
                   std::string(256, 'q') + "|" + std::string(256, 'w')}));

// Each case: what the line holds before the fatal text.
class LpPrintFatal : public testing::TestWithParam<FormatCase> {};

TEST_P(LpPrintFatal, SendsOnlyTheFatalTextAndNeverReturns) {
    const FormatCase& c = GetParam();
    ASSERT_FALSE(print(c.format, c.args)) << "lp_Print returned";
    // Output before the failing directive has already gone out and stays: "hello %300d" leaves
    // "hello " on the line. Nothing of the refused run or field itself appears.
    EXPECT_EQ(line(), c.uart + fatal_text);
    const console_test::Chunk& last = chunks().back();
    // Compares addresses, so the text must come from lp_fatal_text itself and not from a copy.
    EXPECT_EQ(last.bytes, lp_fatal_text);
    // The 24 characters of the text, without its terminator.
    EXPECT_EQ(last.length, 24);
    EXPECT_EQ(last.context, 0u);
}

// The limit applies to the requested width as well as to the text, so "%257s" is refused for a
// three-letter string. The huge widths guard against wrapping: 4294967297 is 2^32 + 1 and would
// become 1 in 32-bit arithmetic, 2147483648 would turn negative as a signed word, and the twenty
// nines overflow even 64 bits.
INSTANTIATE_TEST_SUITE_P(
    console, LpPrintFatal,
    testing::Values(
        FormatCase{std::string(257, 'r'), {}, ""},
        FormatCase{"hi%d" + std::string(257, 'r'), {5}, "hi5"},
        FormatCase{"%257d", {1}, ""},
        FormatCase{"%-0257d", {1}, ""},
        FormatCase{"hello %300d", {1}, "hello "},
        FormatCase{"%4294967297d", {1}, ""},
        FormatCase{"%99999999999999999999x", {1}, ""},
        FormatCase{"%257c", {0x41}, ""},
        FormatCase{"%-257c", {0x41}, ""},
        FormatCase{"%2147483648c", {0x41}, ""},
        FormatCase{"%257s", {str("abc")}, ""},
        FormatCase{"%-257s", {str("abc")}, ""},
        FormatCase{"%3000000000s", {str("abc")}, ""},
        FormatCase{"%s", {str(std::string(257, 'q'))}, ""},
        FormatCase{"ok %s", {str(std::string(5000, 'q'))}, "ok "}));

TEST(console, LpPrintChunksOfAMessage) {
    const char* format = "Starting kernel at %08x...\n\n";
    ASSERT_TRUE(print(format, {0x80060000u}));
    const auto& c = chunks();
    // Run, field, run and end marker; the count is asserted first because the lines below index
    // the chunks.
    ASSERT_EQ(c.size(), 4u);
    // The runs are passed in place in the format.
    EXPECT_EQ(c[0].length, 19);
    EXPECT_EQ(c[0].data, "Starting kernel at ");
    EXPECT_EQ(c[1].data, "80060000");
    // Three dots and two LFs: the CRs are not in the chunk, since console_write adds them later.
    EXPECT_EQ(c[2].length, 5);
    EXPECT_EQ(c[2].data, "...\n\n");
    // The end marker is the one NUL of the texts block's empty string.
    EXPECT_EQ(c[3].bytes, lp_end_marker);
    EXPECT_EQ(c[3].length, 1);
    EXPECT_EQ(lp_end_marker[0], '\0');
    for (const auto& chunk : c) {
        EXPECT_EQ(chunk.context, 0u);
    }
}

TEST(console, LpPrintPassesRunsInPlaceAndFieldsFromOneBuffer) {
    const std::string format = "%d.%x%s%c%%";
    ASSERT_TRUE(print(format, {5, 0xAB, str("str"), 0x43}));
    const auto& c = chunks();
    // print() passes its own copy of the format; the first run starts it.
    const char* f = c[0].bytes;
    ASSERT_EQ(c.size(), 12u);
    // A run is sent before every directive and before the end marker, even when it is empty. That
    // accounts for the zeros: nothing precedes "%d", nothing separates "%x", "%s", "%c" and "%%",
    // and nothing follows "%%".
    const std::vector<std::int32_t> lengths = {0, 1, 1, 2, 0, 3, 0, 1, 0, 1, 0, 1};
    for (std::size_t i = 0; i < c.size(); ++i) {
        EXPECT_EQ(c[i].length, lengths[i]) << "chunk " << i;
    }
    // Runs, and the "%" printed as itself, point into the format.
    EXPECT_EQ(c[2].bytes, f + 2);   // "."
    EXPECT_EQ(c[4].bytes, f + 5);   // empty run after "%x"
    EXPECT_EQ(c[9].bytes, f + 10);  // the second "%" of "%%"
    // Every field comes from the same buffer, which is not in the format.
    for (std::size_t i : {1u, 3u, 5u, 7u}) {
        // Each field overwrites the one before it, so a receiver that keeps the pointer cannot
        // read the earlier text from it later.
        EXPECT_EQ(c[i].bytes, c[1].bytes) << "chunk " << i;
    }
    EXPECT_EQ(c[11].bytes, lp_end_marker);
    EXPECT_EQ(line(), "5.abstrC%");
}

// Even without any text there are two calls, the empty run and the marker. The marker is a single
// NUL, so it leaves nothing on the line.
TEST(console, LpPrintEmptyFormatSendsOnlyTheEndMarker) {
    ASSERT_TRUE(print("", {}));
    ASSERT_EQ(chunks().size(), 2u);
    EXPECT_EQ(chunks()[0].length, 0);
    EXPECT_EQ(chunks()[1].bytes, lp_end_marker);
    EXPECT_TRUE(line().empty());
}

// Every argument-taking conversion moves on by exactly one word, every other
// directive by none: the last "%x" shows which word is next.
TEST(console, LpPrintTakesOneWordPerConversion) {
    struct WordCase {
        std::string directive;
        int words_taken;
    };
    // "%l-08d" takes a word but "%-08ld" does not: after the width an 'l' is no longer a modifier,
    // so it is printed as itself and ends the directive.
    const std::vector<WordCase> cases = {
        {"%b", 1},  {"%d", 1},  {"%D", 1},  {"%o", 1},   {"%O", 1},   {"%u", 1},
        {"%U", 1},  {"%x", 1},  {"%X", 1},  {"%c", 1},   {"%s", 1},   {"%l-08d", 1}, {"%-08ld", 0},
        {"%%", 0},  {"%i", 0},  {"%p", 0},  {"%B", 0},   {"%S", 0},   {"%lld", 0},
        {"%5.2z", 0}, {"%\xE9", 0}, {"%s%s", 2}, {"%d%i%u", 2}, {"%c%%%c%c", 3},
    };
    // Every word is the address of a string "w", so an "s" may take any of them.
    const std::uint32_t w = console_test::address_word(console_test::low_copy("w"));
    for (const WordCase& c : cases) {
        std::vector<Arg> args(4, Arg(w));
        // The markers differ so that a failure shows the direction of the error: 22222222 means
        // one word too many was taken, and the address of "w" means too few.
        args.push_back(0x11111111u);
        args.push_back(0x22222222u);
        args.push_back(0x33333333u);
        args.push_back(0x44444444u);
        // Pad the words so that each case's last "%x" reads a marker.
        std::vector<Arg> call(args.begin() + (4 - c.words_taken), args.end());
        ASSERT_TRUE(print(c.directive + "|%x", call)) << c.directive;
        const std::string out = line();
        // Nine characters are the bar and eight hex digits; what the directive itself printed
        // before them does not matter here.
        EXPECT_EQ(out.substr(out.size() - 9), "|11111111") << c.directive << " gave " << out;
    }
}

TEST(console, LpPrintReadsWordsInOrder) {
    const std::vector<std::uint32_t> words = {1, 0xFFFFFFFF, 0x41, 0x10, 0x80000000};
    console_test::reset();
    // Calls lp_Print directly with a pointer to the words, without the print() helper or
    // console_printf in between.
    lp_Print("%u %d %c %o %X", words.data());
    EXPECT_EQ(line(), "1 -1 A 20 80000000");
}

TEST(console, ConsolePrintfHandsOverTheWords) {
    const char* s = console_test::low_copy("str");
    console_test::reset();
    // "%%" takes no word, so the 5 after the 7 belongs to "%b" and prints as 101. The string goes
    // in as an address word, not as a pointer.
    console_printf("%d|%x|%s|%c|%u|%%|%b|%o|%X|%D", -5, 0xABCDu, console_test::address_word(s),
                   0x5A, 7u, 5u, 8u, 0xBEEFu, 3);
    EXPECT_EQ(line(), "-5|abcd|str|Z|7|%|101|10|BEEF|3");
    console_test::reset();
    console_printf("no words\n");
    EXPECT_EQ(line(), "no words\n\r");
}

// More conversions than any fixed array of words would hold: every word
// reaches its directive, the last ones too.
TEST(console, ConsolePrintfHandsOverEveryWordOfALongFormat) {
    std::string format, expected;
    for (int i = 1; i <= 40; i++) {
        format += "%x.";
        char hex[16];
        // Runs from 0x101 to 0x128, the same 40 values as the arguments below. They are all
        // different, so a lost, repeated or swapped word changes the line.
        std::snprintf(hex, sizeof hex, "%x.", 0x100 + i);
        expected += hex;
    }
    console_test::reset();
    // The number of arguments must stay equal to the loop count above, because each "%x" fetches
    // one.
    console_printf(format.c_str(), 0x101, 0x102, 0x103, 0x104, 0x105, 0x106, 0x107, 0x108, 0x109, 0x10A,
                   0x10B, 0x10C, 0x10D, 0x10E, 0x10F, 0x110, 0x111, 0x112, 0x113, 0x114, 0x115, 0x116, 0x117,
                   0x118, 0x119, 0x11A, 0x11B, 0x11C, 0x11D, 0x11E, 0x11F, 0x120, 0x121, 0x122, 0x123, 0x124,
                   0x125, 0x126, 0x127, 0x128);
    EXPECT_EQ(line(), expected);
}

}  // namespace
