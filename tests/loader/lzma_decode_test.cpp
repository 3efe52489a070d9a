// The decoding step's contract, on the host build of the same code: input
// and output bounds, the workspace, the two outcomes.
#include <gtest/gtest.h>
#include <lzma.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "loader/kernel_decode.h"
#include "tests/support/lzma_symbols.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr std::uint8_t untouched = 0xA5;

// Range-coded data (no 13-byte header) of `data` compressed by liblzma:
// with an end marker, or with a known size and no marker.
Bytes liblzma_encode(const Bytes& data, bool end_marker, std::uint32_t lc = 1, std::uint32_t lp = 2,
                     std::uint32_t pb = 2) {
    lzma_options_lzma options;
    EXPECT_FALSE(lzma_lzma_preset(&options, 6));
    options.lc = lc;
    options.lp = lp;
    options.pb = pb;
    options.ext_flags = end_marker ? LZMA_LZMA1EXT_ALLOW_EOPM : 0;
    options.ext_size_low = end_marker ? UINT32_MAX : static_cast<std::uint32_t>(data.size());
    options.ext_size_high = end_marker ? UINT32_MAX : 0;
    lzma_filter filters[] = {{LZMA_FILTER_LZMA1EXT, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
    Bytes out(data.size() + data.size() / 2 + 1024);
    std::size_t out_pos = 0;
    EXPECT_EQ(lzma_raw_buffer_encode(filters, nullptr, data.data(), data.size(), out.data(), &out_pos,
                                     out.size()),
              LZMA_OK);
    out.resize(out_pos);
    return out;
}

Bytes sample_data(std::size_t size) {
    Bytes data(size);
    std::uint32_t x = 12345;
    for (std::size_t i = 0; i < size; i++) {
        x = x * 1103515245 + 12345;
        // Repetitive enough to give matches, varied enough to give literals.
        data[i] = (i % 97 < 40) ? static_cast<std::uint8_t>(i % 7) : static_cast<std::uint8_t>(x >> 24);
    }
    return data;
}

struct Decoder {
    std::uint32_t lc = 1, lp = 2, pb = 2;
    std::vector<std::uint32_t> workspace;
    Bytes output;

    // Decodes into an output of `capacity` bytes plus guard bytes behind it.
    bool run(const Bytes& input, std::uint32_t capacity) {
        workspace.assign(workspace_entries(lc, lp) + 16, 0xDEADBEEF);
        output.assign(capacity + 64, untouched);
        DecoderProps props{lc, lp, pb, workspace.data()};
        // The input sits in its own exactly sized allocation.
        Bytes exact(input);
        return lzma_decode(props, exact.data(), static_cast<std::uint32_t>(exact.size()),
                           output.data(), capacity);
    }
    Bytes produced(std::size_t n) const { return Bytes(output.begin(), output.begin() + n); }
    bool untouched_from(std::size_t n) const {
        for (std::size_t i = n; i < output.size(); i++)
            if (output[i] != untouched) return false;
        return true;
    }
};

TEST(LoaderLzmaDecode, DecodesLiblzmaStreams) {
    const Bytes data = sample_data(50000);
    struct Case {
        bool end_marker;
        std::uint32_t lc, lp, pb;
    };
    const Case cases[] = {{false, 1, 2, 2}, {true, 1, 2, 2}, {false, 3, 0, 2}, {true, 0, 4, 4},
                          {false, 4, 0, 0}};
    for (const Case& c : cases) {
        Decoder d;
        d.lc = c.lc, d.lp = c.lp, d.pb = c.pb;
        ASSERT_TRUE(d.run(liblzma_encode(data, c.end_marker, c.lc, c.lp, c.pb), data.size()))
            << c.end_marker << c.lc << c.lp << c.pb;
        EXPECT_EQ(d.produced(data.size()), data);
        EXPECT_TRUE(d.untouched_from(data.size()));
    }
}

TEST(LoaderLzmaDecode, EndMarkerBeforeSizeIsSuccessAndLeavesTheRest) {
    const Bytes data = sample_data(530);
    Decoder d;
    ASSERT_TRUE(d.run(liblzma_encode(data, true), 630));
    EXPECT_EQ(d.produced(530), data);
    EXPECT_TRUE(d.untouched_from(530));
}

TEST(LoaderLzmaDecode, SizeSmallerThanDataCutsThere) {
    const Bytes data = sample_data(20000);
    const Bytes stream = liblzma_encode(data, false);
    for (std::uint32_t size : {1u, 2u, 100u, 4096u, 19999u}) {
        Decoder d;
        ASSERT_TRUE(d.run(stream, size)) << size;
        EXPECT_EQ(d.produced(size), Bytes(data.begin(), data.begin() + size));
        EXPECT_TRUE(d.untouched_from(size)) << size;
    }
}

TEST(LoaderLzmaDecode, FirstRangeCoderByteIsIgnored) {
    const Bytes data = sample_data(3000);
    Bytes stream = liblzma_encode(data, false);
    for (std::uint8_t first : {0x00, 0x7F, 0xFF}) {
        stream[0] = first;
        Decoder d;
        ASSERT_TRUE(d.run(stream, data.size())) << int(first);
        EXPECT_EQ(d.produced(data.size()), data);
    }
}

TEST(LoaderLzmaDecode, TruncatedInputIsDataError) {
    const Bytes data = sample_data(5000);
    const Bytes stream = liblzma_encode(data, false);
    // Find the shortest input that still decodes: every shorter one fails,
    // and the one that decodes reads no byte behind itself.
    std::size_t needed = stream.size();
    while (needed > 0) {
        Decoder d;
        if (!d.run(Bytes(stream.begin(), stream.begin() + needed - 1), data.size())) break;
        needed--;
    }
    for (std::size_t length = 0; length < needed; length++) {
        Decoder d;
        EXPECT_FALSE(d.run(Bytes(stream.begin(), stream.begin() + length), data.size())) << length;
    }
    Decoder d;
    ASSERT_TRUE(d.run(Bytes(stream.begin(), stream.begin() + needed), data.size()));
    EXPECT_EQ(d.produced(data.size()), data);
}

TEST(LoaderLzmaDecode, WorkspaceIsSetEvenWithoutInput) {
    for (std::size_t length : {0u, 4u, 5u}) {
        Decoder d;
        d.lc = 3, d.lp = 1;
        d.run(Bytes(length, 0), 100);
        const std::uint32_t entries = workspace_entries(3, 1);
        for (std::uint32_t i = 0; i < entries; i++) ASSERT_EQ(d.workspace[i], 1024u) << i;
        for (std::uint32_t i = entries; i < d.workspace.size(); i++)
            ASSERT_EQ(d.workspace[i], 0xDEADBEEFu) << i;
        EXPECT_TRUE(d.untouched_from(0) || length == 5);
    }
    Decoder d;
    EXPECT_FALSE(d.run(Bytes(4, 0), 100));
    EXPECT_TRUE(d.untouched_from(0));
}

// Streams the encoders cannot be made to write, from the symbol encoder.
using test_support::LzmaSymbolEncoder;

TEST(LoaderLzmaDecode, ImpossibleMatchesAreDataErrorsBeforeWriting) {
    struct Case {
        const char* name;
        std::size_t literals_before;  // produced before the bad symbol
        void (*symbol)(LzmaSymbolEncoder&, std::size_t produced);
    };
    const Case cases[] = {
        {"match first", 0, [](LzmaSymbolEncoder& e, std::size_t) { e.match(1, 2); }},
        {"rep first", 0, [](LzmaSymbolEncoder& e, std::size_t) { e.rep(0, 3); }},
        {"rep2 first", 0, [](LzmaSymbolEncoder& e, std::size_t) { e.rep(2, 3); }},
        {"short rep first", 0, [](LzmaSymbolEncoder& e, std::size_t) { e.short_rep(); }},
        {"distance beyond", 10, [](LzmaSymbolEncoder& e, std::size_t n) { e.match(n + 1, 5); }},
        {"far beyond", 300, [](LzmaSymbolEncoder& e, std::size_t) { e.match(0x10000, 40); }},
    };
    for (const Case& c : cases) {
        LzmaSymbolEncoder e(1, 2, 2);
        e.literals(sample_data(c.literals_before));
        c.symbol(e, c.literals_before);
        e.literals({1, 2, 3});
        Decoder d;
        EXPECT_FALSE(d.run(e.finish(), 1000)) << c.name;
        EXPECT_EQ(d.produced(c.literals_before), sample_data(c.literals_before)) << c.name;
        EXPECT_TRUE(d.untouched_from(c.literals_before)) << c.name;
    }
}

TEST(LoaderLzmaDecode, DistanceEqualToBytesProducedCopiesFromTheStart) {
    LzmaSymbolEncoder e(1, 2, 2);
    e.literals({10, 20, 30, 40});
    e.match(4, 6);   // from output[0]
    e.rep(0, 2);
    e.short_rep();
    Decoder d;
    ASSERT_TRUE(d.run(e.finish(), static_cast<std::uint32_t>(e.output().size())));
    EXPECT_EQ(d.produced(e.output().size()), Bytes({10, 20, 30, 40, 10, 20, 30, 40, 10, 20, 30, 40, 10}));
}

TEST(LoaderLzmaDecode, EndMarkerEndsDecodingWhateverFollows) {
    struct Case {
        std::size_t before;
        std::uint32_t capacity;
        unsigned marker_length;
    };
    const Case cases[] = {{0, 100, 2}, {530, 630, 2}, {530, 630, 273}, {1, 1000000, 17}};
    for (const Case& c : cases) {
        LzmaSymbolEncoder e(1, 2, 2);
        e.literals(sample_data(c.before));
        e.end_marker(c.marker_length);
        e.literals({9, 9, 9});  // never read
        Decoder d;
        EXPECT_TRUE(d.run(e.finish(), c.capacity)) << c.before;
        EXPECT_EQ(d.produced(c.before), sample_data(c.before));
        EXPECT_TRUE(d.untouched_from(c.before)) << c.before;
    }
}

TEST(LoaderLzmaDecode, InputEndingExactlyBehindTheLastByteRead) {
    // Look for one stream whose final normalisation reads a byte and one
    // whose does not; both decode from exactly the bytes they need.
    bool seen[2] = {false, false};
    for (std::size_t n = 1; n < 200 && !(seen[0] && seen[1]); n++) {
        LzmaSymbolEncoder e(1, 2, 2);
        e.literals(sample_data(n));
        const std::size_t needed = e.needed_size();
        const bool reads_byte = e.final_normalisation_reads_byte();
        const Bytes stream = e.finish();
        ASSERT_EQ(needed, stream.size());
        if (seen[reads_byte]) continue;
        seen[reads_byte] = true;
        Decoder d;
        EXPECT_TRUE(d.run(stream, static_cast<std::uint32_t>(n))) << n;
        EXPECT_EQ(d.produced(n), sample_data(n));
        Bytes shorter(stream.begin(), stream.end() - 1);
        EXPECT_EQ(d.run(shorter, static_cast<std::uint32_t>(n)), false) << n;
        if (reads_byte) {
            // Any byte behind the last symbol will do for the normalisation.
            shorter.push_back(0xFF);
            EXPECT_TRUE(d.run(shorter, static_cast<std::uint32_t>(n))) << n;
        }
    }
    EXPECT_TRUE(seen[0] && seen[1]);
}

TEST(LoaderLzmaDecode, LargestLiteralCoders) {
    LzmaSymbolEncoder e(8, 4, 4);
    e.literals(sample_data(700));
    e.match(300, 100);
    e.rep(0, 50);
    e.literals(sample_data(33));
    Decoder d;
    d.lc = 8, d.lp = 4, d.pb = 4;
    const std::uint32_t size = static_cast<std::uint32_t>(e.output().size());
    ASSERT_TRUE(d.run(e.finish(), size));
    EXPECT_EQ(d.produced(size), e.output());
    EXPECT_EQ(workspace_entries(8, 4), 3147574u);
    EXPECT_EQ(d.workspace[workspace_entries(8, 4)], 0xDEADBEEFu);
}

}  // namespace
