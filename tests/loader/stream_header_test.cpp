// The header step on the host: the stream reader's bookkeeping, the split
// of the properties byte and the sizes the loader can place.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "loader/stream_header.h"
#include "loader/variables.h"

extern "C" {
// The stream reader takes no arguments and works on this one global, so the tests set it up before
// a call and read the outcome from it afterwards.
LoaderVariables loader_vars;
}

namespace {

// Builds the 13-byte header: the properties byte, four bytes of dictionary size, then eight of
// decoded size, both lowest byte first. A dict of 0x800000 goes in as 00 00 80 00.
std::vector<std::uint8_t> header(std::uint8_t properties, std::uint32_t dict, std::uint64_t size) {
    std::vector<std::uint8_t> h{properties};
    for (int i = 0; i < 4; i++) h.push_back(static_cast<std::uint8_t>(dict >> (8 * i)));
    for (int i = 0; i < 8; i++) h.push_back(static_cast<std::uint8_t>(size >> (8 * i)));
    return h;
}

// The variables keep a pointer into the caller's vector, so a test that compares stream_next
// afterwards has to hold the stream in a named variable; a temporary is gone once the call's
// statement ends.
HeaderResult run_header(const std::vector<std::uint8_t>& stream) {
    // Clearing everything first keeps one run's split from showing up in the next, which the
    // checks for zero lc, lp and pb after a refused byte depend on.
    loader_vars = {};
    loader_vars.stream_next = stream.data();
    loader_vars.stream_left = static_cast<std::uint32_t>(stream.size());
    return read_stream_header();
}

TEST(LoaderStreamHeader, ReadByteCountsDown) {
    const std::vector<std::uint8_t> bytes{0x00, 0x80, 0xFF};
    loader_vars = {};
    loader_vars.stream_next = bytes.data();
    loader_vars.stream_left = 3;
    EXPECT_EQ(stream_read_byte(), 0x00u);
    EXPECT_EQ(stream_read_byte(), 0x80u);
    EXPECT_EQ(stream_read_byte(), 0xFFu);  // zero-extended, never sign-extended
    EXPECT_EQ(loader_vars.stream_left, 0u);
    EXPECT_EQ(loader_vars.stream_next, bytes.data() + 3);
}

TEST(LoaderStreamHeader, PropertiesSplit) {
    struct Case {
        std::uint8_t properties;
        std::uint32_t lc, lp, pb;
    };
    // The byte is (pb * 5 + lp) * 9 + lc. So 109 = 2 * 45 + 2 * 9 + 1 gives lc 1, lp 2, pb 2, and
    // 224 = 4 * 45 + 4 * 9 + 8 has all three at their highest.
    const Case cases[] = {
        {0, 0, 0, 0}, {8, 8, 0, 0},  {9, 0, 1, 0},  {44, 8, 4, 0},
        {45, 0, 0, 1}, {93, 3, 0, 2}, {109, 1, 2, 2}, {224, 8, 4, 4},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> stream = header(c.properties, 0x800000, 0x01361F2D);
        stream.push_back(0x00);  // range-coded data follows the header
        ASSERT_EQ(run_header(stream), HeaderResult::ok) << int(c.properties);
        EXPECT_EQ(loader_vars.decoder_props.lc, c.lc) << int(c.properties);
        EXPECT_EQ(loader_vars.decoder_props.lp, c.lp) << int(c.properties);
        EXPECT_EQ(loader_vars.decoder_props.pb, c.pb) << int(c.properties);
        EXPECT_EQ(loader_vars.kernel_size, 0x01361F2Du);
        // All 13 bytes are read, and nothing behind them.
        EXPECT_EQ(loader_vars.stream_next, stream.data() + 13);
        EXPECT_EQ(loader_vars.stream_left, 1u);
    }
}

TEST(LoaderStreamHeader, BadPropertiesReadWholeHeaderAndSplitNothing) {
    // 225 is 5 * 45, the first value that would need a pb of 5.
    for (std::uint8_t properties : {225, 226, 255}) {
        std::vector<std::uint8_t> stream = header(properties, 0x800000, 1000);
        EXPECT_EQ(run_header(stream), HeaderResult::bad_properties) << int(properties);
        // A refused properties byte doesn't stop the reading: the other 12 bytes are consumed and
        // the size is stored as well.
        EXPECT_EQ(loader_vars.stream_left, 0u);
        EXPECT_EQ(loader_vars.kernel_size, 1000u);
        EXPECT_EQ(loader_vars.decoder_props.lc, 0u);
        EXPECT_EQ(loader_vars.decoder_props.lp, 0u);
        EXPECT_EQ(loader_vars.decoder_props.pb, 0u);
    }
}

TEST(LoaderStreamHeader, DecodedSizeLimits) {
    struct Case {
        std::uint64_t size;
        HeaderResult result;
    };
    // 0x17A0000 is the largest size accepted, and the next one up is refused. The entry with low
    // half 1 would pass if only the low 32 bits were judged.
    const Case cases[] = {
        {1, HeaderResult::ok},
        {0x17A0000, HeaderResult::ok},
        {0, HeaderResult::unusable},
        {0x17A0001, HeaderResult::unusable},
        {0xFFFFFFFF, HeaderResult::unusable},
        {0x100000001ull, HeaderResult::unusable},  // low half 1, high half set
        {~0ull, HeaderResult::unusable},           // unknown size
    };
    for (const Case& c : cases) {
        EXPECT_EQ(run_header(header(0x6D, 0x800000, c.size)), c.result) << c.size;
        // The low half is stored even when the size is refused: 0x100000001 leaves 1 here, so only
        // the result tells whether kernel_size can be used.
        EXPECT_EQ(loader_vars.kernel_size, static_cast<std::uint32_t>(c.size));
    }
}

TEST(LoaderStreamHeader, DictionarySizeHasNoEffect) {
    for (std::uint32_t dict : {0u, 1u, 0x800000u, 0xFFFFFFFFu}) {
        EXPECT_EQ(run_header(header(0x6D, dict, 4096)), HeaderResult::ok);
        EXPECT_EQ(loader_vars.kernel_size, 4096u);
        EXPECT_EQ(loader_vars.decoder_props.lc, 1u);
    }
}

TEST(LoaderStreamHeader, ShortStreamNeverReadsBehindItsEnd) {
    const std::vector<std::uint8_t> full = header(0x6D, 0x800000, 4096);
    // Length 0 lacks even the properties byte and 12 lacks just the last size byte.
    for (std::size_t length = 0; length < 13; length++) {
        // The stream's bytes sit at the end of an allocation, so a read behind
        // them would be caught by the sanitizers of the fuzz build.
        std::vector<std::uint8_t> stream(full.begin(), full.begin() + length);
        EXPECT_EQ(run_header(stream), HeaderResult::unusable) << length;
        EXPECT_EQ(loader_vars.stream_left, 0u) << length;
        EXPECT_EQ(loader_vars.stream_next, stream.data() + length) << length;
    }
    // The properties byte is still judged first when it is there.
    EXPECT_EQ(run_header({0xE1, 0x00}), HeaderResult::bad_properties);
}

}  // namespace
