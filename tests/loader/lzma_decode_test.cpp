// The decoding step's contract, on the host build of the same code: input
// and output bounds, the workspace, the two outcomes.  Every run has its
// input end right before a page that cannot be read (decode_harness.h).
#include <gtest/gtest.h>
#include <lzma.h>

#include <cstdint>
#include <vector>

#include "loader/kernel_decode.h"
#include "tests/loader/decode_harness.h"
#include "tests/support/lzma_symbols.h"

namespace {

using decode_test::Bytes;
using decode_test::decode;
using decode_test::matches_view;
using decode_test::Props;
using decode_test::DecodeRun;
using decode_test::untouched;
using test_support::DecoderView;
using test_support::LzmaSymbolEncoder;

constexpr Props shipped{1, 2, 2};

// Range-coded data (no 13-byte header) of `data` compressed by liblzma:
// with an end marker, or with a known size and no marker.
Bytes liblzma_encode(const Bytes& data, bool end_marker, const Props& p = shipped) {
    lzma_options_lzma options;
    EXPECT_FALSE(lzma_lzma_preset(&options, 6));
    options.lc = p.lc;
    options.lp = p.lp;
    options.pb = p.pb;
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

Bytes produced(const DecodeRun& run, std::size_t n) { return Bytes(run.output.begin(), run.output.begin() + n); }

bool untouched_from(const DecodeRun& run, std::size_t n) {
    for (std::size_t i = n; i < run.output.size(); i++)
        if (run.output[i] != untouched) return false;
    return true;
}

TEST(LoaderLzmaDecode, DecodesLiblzmaStreams) {
    const Bytes data = sample_data(50000);
    struct Case {
        bool end_marker;
        Props props;
    };
    const Case cases[] = {{false, {1, 2, 2}}, {true, {1, 2, 2}}, {false, {3, 0, 2}}, {true, {0, 4, 4}},
                          {false, {4, 0, 0}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "marker " << c.end_marker << " lc " << c.props.lc
                                          << " lp " << c.props.lp << " pb " << c.props.pb);
        const DecodeRun run = decode(c.props, liblzma_encode(data, c.end_marker, c.props),
                               static_cast<std::uint32_t>(data.size()));
        ASSERT_TRUE(run.ok);
        EXPECT_EQ(produced(run, data.size()), data);
        EXPECT_TRUE(untouched_from(run, data.size()));
    }
}

TEST(LoaderLzmaDecode, EndMarkerBeforeSizeIsSuccessAndLeavesTheRest) {
    const Bytes data = sample_data(530);
    const DecodeRun run = decode(shipped, liblzma_encode(data, true), 630);
    ASSERT_TRUE(run.ok);
    EXPECT_EQ(produced(run, 530), data);
    EXPECT_TRUE(untouched_from(run, 530));
}

TEST(LoaderLzmaDecode, SizeSmallerThanDataCutsThere) {
    const Bytes data = sample_data(20000);
    const Bytes stream = liblzma_encode(data, false);
    for (std::uint32_t size : {1u, 2u, 100u, 4096u, 19999u}) {
        const DecodeRun run = decode(shipped, stream, size);
        ASSERT_TRUE(run.ok) << size;
        EXPECT_EQ(produced(run, size), Bytes(data.begin(), data.begin() + size));
        EXPECT_TRUE(untouched_from(run, size)) << size;
    }
}

TEST(LoaderLzmaDecode, FirstRangeCoderByteIsIgnored) {
    const Bytes data = sample_data(3000);
    Bytes stream = liblzma_encode(data, false);
    for (std::uint8_t first : {0x00, 0x7F, 0xFF}) {
        stream[0] = first;
        const DecodeRun run = decode(shipped, stream, static_cast<std::uint32_t>(data.size()));
        ASSERT_TRUE(run.ok) << int(first);
        EXPECT_EQ(produced(run, data.size()), data);
    }
}

TEST(LoaderLzmaDecode, TruncatedInputIsDataError) {
    const Bytes data = sample_data(5000);
    const Bytes stream = liblzma_encode(data, false);
    // Find the shortest input that still decodes: every shorter one fails,
    // and the one that decodes reads no byte behind itself.
    std::size_t needed = stream.size();
    while (needed > 0) {
        if (!decode(shipped, Bytes(stream.begin(), stream.begin() + needed - 1), data.size()).ok) break;
        needed--;
    }
    for (std::size_t length = 0; length < needed; length++) {
        EXPECT_FALSE(decode(shipped, Bytes(stream.begin(), stream.begin() + length), data.size()).ok)
            << length;
    }
    const DecodeRun run = decode(shipped, Bytes(stream.begin(), stream.begin() + needed), data.size());
    ASSERT_TRUE(run.ok);
    EXPECT_EQ(produced(run, data.size()), data);
}

// Fewer than five bytes: every entry is one half, nothing behind the
// workspace or in the output is written, data error.
TEST(LoaderLzmaDecode, WorkspaceIsSetEvenWithoutInput) {
    const Props props{3, 1, 0};
    for (std::size_t length = 0; length < 5; length++) {
        const DecodeRun run = decode(props, Bytes(length, 0), 100);
        EXPECT_FALSE(run.ok) << length;
        const std::uint32_t entries = workspace_entries(3, 1);
        for (std::uint32_t i = 0; i < entries; i++) ASSERT_EQ(run.workspace[i], 1024u) << i;
        for (std::uint32_t i = entries; i < run.workspace.size(); i++)
            ASSERT_EQ(run.workspace[i], decode_test::workspace_fill) << i;
        EXPECT_TRUE(untouched_from(run, 0)) << length;
    }
}

// Streams the encoders cannot be made to write, from the symbol encoder.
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
        {"rep3 first, longest", 0, [](LzmaSymbolEncoder& e, std::size_t) { e.rep(3, 273); }},
        {"short rep first", 0, [](LzmaSymbolEncoder& e, std::size_t) { e.short_rep(); }},
        {"distance beyond", 10, [](LzmaSymbolEncoder& e, std::size_t n) { e.match(n + 1, 5); }},
        {"far beyond", 300, [](LzmaSymbolEncoder& e, std::size_t) { e.match(0x10000, 40); }},
        {"largest coded distance", 3, [](LzmaSymbolEncoder& e, std::size_t) { e.match(0xFFFFFFFF, 2); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LzmaSymbolEncoder e(1, 2, 2);
        e.literals(sample_data(c.literals_before));
        c.symbol(e, c.literals_before);
        e.literals({1, 2, 3});
        const Bytes data = e.finish();
        const DecoderView view = e.decoder_view(data.size(), 1000);
        ASSERT_EQ(view.end, DecoderView::End::bad_distance);
        const DecodeRun run = decode(shipped, data, 1000);
        EXPECT_FALSE(run.ok);
        EXPECT_EQ(produced(run, c.literals_before), sample_data(c.literals_before));
        EXPECT_TRUE(untouched_from(run, c.literals_before));
        EXPECT_TRUE(matches_view(run, view));
    }
}

TEST(LoaderLzmaDecode, DistanceEqualToBytesProducedCopiesFromTheStart) {
    LzmaSymbolEncoder e(1, 2, 2);
    e.literals({10, 20, 30, 40});
    e.match(4, 6);  // from output[0]
    e.rep(0, 2);
    e.short_rep();
    const DecodeRun run = decode(shipped, e.finish(), static_cast<std::uint32_t>(e.output().size()));
    ASSERT_TRUE(run.ok);
    EXPECT_EQ(produced(run, e.output().size()),
              Bytes({10, 20, 30, 40, 10, 20, 30, 40, 10, 20, 30, 40, 10}));
}

// The marker ends the decoding: what is coded behind it is never read (the
// harness's guard page lies right behind the bytes the marker needs), and
// the workspace is the model at the marker.
TEST(LoaderLzmaDecode, EndMarkerEndsDecodingWhateverFollows) {
    struct Case {
        std::size_t before;
        std::uint32_t capacity;
        unsigned marker_length;
    };
    const Case cases[] = {{0, 100, 2}, {530, 630, 2}, {530, 630, 273}, {1, 1000000, 17}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before);
        LzmaSymbolEncoder e(1, 2, 2);
        e.literals(sample_data(c.before));
        e.end_marker(c.marker_length);
        e.literals({9, 9, 9});
        const Bytes data = e.finish();
        const DecoderView view = e.decoder_view(data.size(), c.capacity);
        ASSERT_EQ(view.end, DecoderView::End::marker);
        ASSERT_LT(view.bytes_read, data.size());
        const DecodeRun run = decode(shipped, data, view.bytes_read,
                               static_cast<std::uint32_t>(data.size()), c.capacity);
        EXPECT_TRUE(run.ok);
        EXPECT_EQ(produced(run, c.before), sample_data(c.before));
        EXPECT_TRUE(untouched_from(run, c.before));
        EXPECT_TRUE(matches_view(run, view));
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
        const auto size = static_cast<std::uint32_t>(n);
        const DecodeRun run = decode(shipped, stream, size);
        EXPECT_TRUE(run.ok) << n;
        EXPECT_EQ(produced(run, n), sample_data(n));
        Bytes shorter(stream.begin(), stream.end() - 1);
        EXPECT_FALSE(decode(shipped, shorter, size).ok) << n;
        if (reads_byte) {
            // Any byte behind the last symbol will do for the normalisation.
            shorter.push_back(0xFF);
            EXPECT_TRUE(decode(shipped, shorter, size).ok) << n;
        }
    }
    EXPECT_TRUE(seen[0] && seen[1]);
}

// With five bytes of data and room for no byte the decoding succeeds at
// once; with fewer it is a data error.
TEST(LoaderLzmaDecode, OutputSizeZero) {
    const Bytes data = liblzma_encode(sample_data(100), false);
    for (std::size_t length : {4u, 5u}) {
        const DecodeRun run = decode(shipped, Bytes(data.begin(), data.begin() + length), 0);
        EXPECT_EQ(run.ok, length == 5);
        EXPECT_TRUE(untouched_from(run, 0));
        for (std::uint32_t i = 0; i < workspace_entries(1, 2); i++) ASSERT_EQ(run.workspace[i], 1024u);
    }
}

TEST(LoaderLzmaDecode, LargestLiteralCoders) {
    LzmaSymbolEncoder e(8, 4, 4);
    e.literals(sample_data(700));
    e.match(300, 100);
    e.rep(0, 50);
    e.literals(sample_data(33));
    const auto size = static_cast<std::uint32_t>(e.output().size());
    const Bytes data = e.finish();
    const DecodeRun run = decode({8, 4, 4}, data, size);
    ASSERT_TRUE(run.ok);
    EXPECT_EQ(produced(run, size), e.output());
    EXPECT_EQ(workspace_entries(8, 4), 3147574u);
    EXPECT_TRUE(matches_view(run, e.decoder_view(data.size(), size)));
}

}  // namespace
