// The compressor and the check of ready streams, against liblzma's own
// LZMA-alone decoder.
#include <lzma.h>

#include <cstring>

#include "image/constants.h"
#include "image/tool/group_digits.h"
#include "image/tool/kernel_stream.h"
#include "tool_runner.h"

namespace {

using namespace image_test;
namespace ks = kernel_stream;

// liblzma's .lzma decoder: the format as every other tool reads it.
bool alone_decode(const Bytes& stream, Bytes& out, std::size_t capacity) {
    lzma_stream s = LZMA_STREAM_INIT;
    // UINT64_MAX lifts the memory limit, so a large dictionary in the header is no reason to fail.
    if (lzma_alone_decoder(&s, UINT64_MAX) != LZMA_OK) return false;
    out.assign(capacity, 0);
    s.next_in = stream.data();
    s.avail_in = stream.size();
    s.next_out = out.data();
    s.avail_out = out.size();
    lzma_ret ret = lzma_code(&s, LZMA_FINISH);
    // Cut to what was decoded before the result is looked at: a caller that gets false from an
    // unfinished stream still finds the decoded bytes in out.
    out.resize(s.total_out);
    lzma_end(&s);
    return ret == LZMA_STREAM_END;
}

// What xz --format=lzma writes: an unknown size and an end marker.
Bytes alone_encode(const Bytes& data) {
    lzma_options_lzma opt;
    lzma_lzma_preset(&opt, 1);
    lzma_stream s = LZMA_STREAM_INIT;
    EXPECT_EQ(lzma_alone_encoder(&s, &opt), LZMA_OK);
    // Half as much again plus 1024 bytes leaves room for input that does not compress, and for the
    // header and marker of a tiny one.
    Bytes out(data.size() + data.size() / 2 + 1024);
    s.next_in = data.data();
    s.avail_in = data.size();
    s.next_out = out.data();
    s.avail_out = out.size();
    EXPECT_EQ(lzma_code(&s, LZMA_FINISH), LZMA_STREAM_END);
    out.resize(s.total_out);
    lzma_end(&s);
    return out;
}

// The size is eight little-endian bytes at offset 5, read from the highest down: E1 10 00... gives
// 0x10, then 0x10 << 8 | 0xE1 = 4321. A stream too short for the header makes at() throw.
std::uint64_t header_size(const Bytes& stream) {
    std::uint64_t size = 0;
    for (int i = 7; i >= 0; i--) size = size << 8 | stream.at(5 + i);
    return size;
}

// Takes the stream by value, so the caller's copy keeps its size. The data behind the header is
// untouched.
Bytes with_unknown_size(Bytes stream) {
    for (int i = 5; i < 13; i++) stream[i] = 0xFF;
    return stream;
}

// One kernel with its options; properties is the header's first byte expected for them, (pb * 5 +
// lp) * 9 + lc.
struct CompressCase {
    const char* name;
    Bytes kernel;
    ks::Options options;
    std::uint8_t properties;
};

TEST(ImageCompressor, DecodesBackWithHeaderAndNoEndMarker) {
    Bytes text;
    for (int i = 0; i < 4000; i++) {
        const char* word = i % 7 ? "mips " : "kernel\n";
        text.insert(text.end(), word, word + std::strlen(word));
    }
    // Empty options stand for the defaults, whose byte 0x6D means lc 1, lp 2, pb 2. For lc 3, lp
    // 0, pb 2 it is 10 * 9 + 3 = 0x5D.
    const CompressCase cases[] = {
        {"one byte", {0x42}, {}, 0x6D},
        {"text", text, {}, 0x6D},
        {"noise", pattern(70000), {}, 0x6D},
        {"lc3 lp0 pb2, 1 MiB", text, {3, 0, 2, 1u << 20}, 0x5D},
        {"lc0 lp0 pb0, 4 KiB", pattern(9000), {0, 0, 0, 4096}, 0x00},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes stream = ks::compress(c.kernel, c.options);
        // Stops here when there is nothing behind the header, before the header bytes are read by
        // index.
        ASSERT_GT(stream.size(), ks::HEADER_SIZE);
        EXPECT_EQ(stream[0], c.properties);
        EXPECT_EQ(stream[1] | stream[2] << 8 | stream[3] << 16 | std::uint32_t{stream[4]} << 24,
                  c.options.dict_size);
        EXPECT_EQ(header_size(stream), c.kernel.size());

        Bytes decoded;
        // The 64 spare bytes keep a full output buffer from hiding a decoder that wants to go on.
        ASSERT_TRUE(alone_decode(stream, decoded, c.kernel.size() + 64));
        EXPECT_EQ(decoded, c.kernel);
        EXPECT_EQ(ks::decode(stream), c.kernel);

        // Without the size in the header a decoder needs the end marker,
        // which is not there: the stream ends before the decoder does.
        ASSERT_FALSE(alone_decode(with_unknown_size(stream), decoded, c.kernel.size() + 64));
        // The whole kernel came out although decoding did not finish, so the marker is all that
        // was lacking.
        EXPECT_EQ(decoded, c.kernel);
    }
}

// A kernel over several of the compressor's input pieces: progress reports
// rise to the total, and the stream is the one compressed without them.
TEST(ImageCompressor, ProgressDoesNotChangeTheStream) {
    Bytes kernel;
    // At least 2.5 MiB and 77 bytes, so the length is not simply a round number; the last word may
    // run a little over.
    for (std::uint32_t i = 0; kernel.size() < (5u << 19) + 77; i++) {
        // The numbers jump about below 10007: 0, 7919, 5831 and so on. The text compresses, yet
        // neighbouring words differ.
        const std::string line = "word " + std::to_string(i * 7919 % 10007) + " ";
        kernel.insert(kernel.end(), line.begin(), line.end());
    }
    std::vector<std::pair<std::uint64_t, std::uint64_t>> reports;
    const Bytes told = ks::compress(kernel, {}, [&](std::uint64_t done, std::uint64_t total) {
        reports.emplace_back(done, total);
    });
    EXPECT_EQ(told, ks::compress(kernel, {}));
    // Fewer than three reports would leave the rising order below hardly tested.
    ASSERT_GE(reports.size(), 3u);
    for (std::size_t i = 0; i < reports.size(); i++) {
        EXPECT_EQ(reports[i].second, kernel.size());
        // Equal neighbours are allowed; only a step back fails.
        if (i > 0) EXPECT_GE(reports[i].first, reports[i - 1].first);
    }
    EXPECT_EQ(reports.back().first, kernel.size());
}

TEST(ImageCompressor, RefusesEmptyAndOversizedKernels) {
    EXPECT_THROW(ks::compress({}, {}), ks::StreamError);
    try {
        // Round brackets make this a vector of that many zero bytes, one more than the limit; the
        // message must name both numbers.
        ks::compress(Bytes(KERNEL_MAX_SIZE + 1), {});
        FAIL() << "an oversized kernel was compressed";
    } catch (const ks::StreamError& e) {
        EXPECT_STREQ(e.what(), "24,772,609 bytes; the loader can place at most 24,772,608");
    }
}

// lc + lp may be at most 4: 3 + 2 is refused although lc 3 passes with lp 0. pb ends at 4, and the
// dictionary runs from 4096 bytes to 1536 MiB, both ends included and tried from just outside.
TEST(ImageCompressor, OptionLimits) {
    struct Case {
        ks::Options options;
        bool valid;
    } const cases[] = {
        {{1, 2, 2, 8u << 20}, true},  {{4, 0, 4, 4096}, true},      {{0, 4, 0, 1536u << 20}, true},
        {{3, 2, 2, 8u << 20}, false}, {{5, 0, 2, 8u << 20}, false}, {{1, 2, 5, 8u << 20}, false},
        {{1, 2, 2, 4095}, false},     {{1, 2, 2, (1536u << 20) + 1}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "lc " << c.options.lc << " lp " << c.options.lp << " pb "
                                        << c.options.pb << " dict " << c.options.dict_size);
        if (c.valid) EXPECT_NO_THROW(ks::check_options(c.options));
        else EXPECT_THROW(ks::check_options(c.options), ks::StreamError);
    }
}

TEST(ImageStreamCheck, AcceptedStreams) {
    const Bytes kernel = pattern(5000, 7);
    const Bytes known = ks::compress(kernel, {});
    const Bytes unknown = alone_encode(kernel);
    ASSERT_EQ(header_size(unknown), ks::UNKNOWN_SIZE);
    // The marker is allowed behind a known size as well.
    Bytes known_with_marker = unknown;
    // Writes the size low byte first: 5000 = 0x1388 puts 0x88 at offset 5 and 0x13 at offset 6.
    for (int i = 0; i < 8; i++) known_with_marker[5 + i] = static_cast<std::uint8_t>(kernel.size() >> (8 * i));

    struct Case {
        const char* name;
        Bytes stream, embedded;
    } const cases[] = {
        {"known size, no marker: embedded as given", known, known},
        {"unknown size: the true size written in", unknown, known_with_marker},
        {"known size and a marker", known_with_marker, known_with_marker},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // check() returns the stream to embed, which differs from its input only where the size
        // was unknown.
        EXPECT_EQ(ks::check(c.stream), c.embedded);
        EXPECT_EQ(ks::decode(c.stream), kernel);
    }
}

TEST(ImageStreamCheck, UnknownSizeDecodingPastTheLimitIsRefused) {
    // The header gives no size, so the excess shows only by decoding. Zeros keep the stream small.
    const Bytes stream = alone_encode(Bytes(KERNEL_MAX_SIZE + 1, 0));
    try {
        ks::check(stream);
        FAIL() << "accepted";
    } catch (const ks::StreamError& e) {
        EXPECT_NE(std::string(e.what()).find("the loader can place at most 24,772,608"), std::string::npos)
            << e.what();
    }
}

// 999 and 1000 stand on both sides of the first comma; the last value needs more than 32 bits.
TEST(ImageStreamCheck, GroupsDigits) {
    const std::pair<std::uint64_t, const char*> cases[] = {
        {0, "0"}, {999, "999"}, {1000, "1,000"}, {24772608, "24,772,608"}, {1234567890123, "1,234,567,890,123"}};
    for (const auto& [value, text] : cases) EXPECT_EQ(group_digits(value), text);
}

}  // namespace
