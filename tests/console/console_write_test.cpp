// console_write: the bytes and words that reach uart_put_char.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "console/console.h"
#include "tests/console/recorder.h"

namespace {

using console_test::line;
using console_test::reset;
using console_test::uart_words;

// Feeds chosen chunks to console_write and compares what the recorder holds afterwards, either as
// bytes on the line or as the words given to uart_put_char. The recorder is shared between the
// tests, so each one calls reset() before it writes. The cases pin down the CR added after an LF,
// the single NUL that is dropped, and lengths of zero or less.
struct ChunkCase {
    const char* name;
    std::string chunk;
    std::string expected;
};

class ConsoleWriteChunks : public testing::TestWithParam<ChunkCase> {};

TEST_P(ConsoleWriteChunks, SendsTheLineBytes) {
    const ChunkCase& c = GetParam();
    reset();
    // The length is passed explicitly, so NULs inside a chunk are data and do not end it.
    console_write(0, c.chunk.data(), static_cast<std::int32_t>(c.chunk.size()));
    EXPECT_EQ(line(), c.expected);
}

using namespace std::string_literals;

// The s suffix keeps the NULs; a plain "\0" would become an empty string. A NUL is dropped only as
// the whole of a one-byte chunk: two NULs both arrive. A CR already before the LF does not replace
// the added one, so "\r\n" gives "\r\n\r".
INSTANTIATE_TEST_SUITE_P(
    console, ConsoleWriteChunks,
    testing::Values(ChunkCase{"plain", "abc", "abc"},
                    ChunkCase{"done", "done!\n", "done!\n\r"},
                    ChunkCase{"lf", "\n", "\n\r"},
                    ChunkCase{"two_lf", "\n\n", "\n\r\n\r"},
                    ChunkCase{"cr_lf", "\r\n", "\r\n\r"},
                    ChunkCase{"lf_cr", "\n\r", "\n\r\r"},
                    ChunkCase{"one_nul", "\0"s, ""},
                    ChunkCase{"two_nuls", "\0\0"s, "\0\0"s},
                    ChunkCase{"inner_nul", "a\0b"s, "a\0b"s},
                    ChunkCase{"high_bytes", "\x80\xFF\x8A", "\x80\xFF\x8A"},
                    ChunkCase{"one_other", "x", "x"}),
    [](const testing::TestParamInfo<ChunkCase>& info) { return std::string(info.param.name); });

TEST(console, ConsoleWriteNonPositiveLengthReadsNothing) {
    // An unreadable address shows that nothing is read.
    for (std::int32_t length : {0, -1, -256, INT_MIN}) {
        reset();
        console_write(0, nullptr, length);
        EXPECT_TRUE(uart_words().empty()) << length;
    }
}

TEST(console, ConsoleWriteOneNulMakesNoCall) {
    const char nul = '\0';
    reset();
    console_write(0, &nul, 1);
    EXPECT_TRUE(uart_words().empty());
}

// 0x8A becomes 0xFFFFFF8A and gets no CR, although its low seven bits equal LF.
TEST(console, ConsoleWriteWidensBytesAsSigned) {
    // Each byte is a signed 8-bit value widened to a word; the added CR is
    // the plain word 0x0D.
    const char bytes[] = {'\x7F', '\x80', '\xFF', '\x0A', '\x8A'};
    reset();
    console_write(0, bytes, 5);
    EXPECT_EQ(uart_words(), (std::vector<std::uint32_t>{0x7F, 0xFFFFFF80, 0xFFFFFFFF, 0x0A, 0x0D,
                                                         0xFFFFFF8A}));
}

TEST(console, ConsoleWriteLongChunkIsSentWhole) {
    // No limit of its own: 300 bytes holding 30 LFs give 330 on the line.
    std::string chunk;
    std::string expected;
    for (int i = 0; i < 300; ++i) {
        // LF falls on i = 9, 19, up to 299, so the chunk also ends in one and the last byte
        // expected is its CR.
        const char byte = i % 10 == 9 ? '\n' : static_cast<char>('a' + i % 10);
        chunk.push_back(byte);
        expected.push_back(byte);
        if (byte == '\n') {
            expected.push_back('\r');
        }
    }
    reset();
    console_write(0, chunk.data(), 300);
    EXPECT_EQ(line().size(), 330u);
    EXPECT_EQ(line(), expected);
}

TEST(console, ConsoleWriteIgnoresContext) {
    for (std::uint32_t context : {0u, 1u, 0x80000000u, 0xFFFFFFFFu}) {
        reset();
        console_write(context, "a\nb", 3);
        EXPECT_EQ(line(), "a\n\rb") << context;
    }
}

}  // namespace
