// The symbol-level encoder against two independent decoders: liblzma (its
// LZMA-alone decoder and its raw LZMA1 decoder) and the LZMA SDK's decoder,
// whose probabilities are compared with the encoder's model entry for entry.
#include <gtest/gtest.h>
#include <lzma.h>

#include <array>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "loader/lzma_model.h"
#include "tests/support/lzma_references.h"
#include "tests/support/lzma_symbols.h"
#include "tests/support/symbol_scripts.h"

namespace {

using test_support::alone_header;
using test_support::alone_stream;
using test_support::DecoderView;
using test_support::LzmaSymbolEncoder;
using test_support::random_symbols;
using test_support::varied;
using test_support::ReferenceEnd;
using test_support::ReferenceResult;
using End = DecoderView::End;
using Bytes = std::vector<std::uint8_t>;
using Script = std::function<void(LzmaSymbolEncoder&)>;

constexpr std::uint32_t dict_size = 1u << 24;
constexpr std::uint64_t unknown_size = ~std::uint64_t{0};

struct Props {
    unsigned lc, lp, pb;
};

// liblzma on a whole LZMA-alone stream.
lzma_ret liblzma_decode(const Bytes& stream, Bytes& out) {
    lzma_stream strm = LZMA_STREAM_INIT;
    EXPECT_EQ(lzma_alone_decoder(&strm, UINT64_MAX), LZMA_OK);
    out.assign(1 << 20, 0);
    strm.next_in = stream.data();
    strm.avail_in = stream.size();
    strm.next_out = out.data();
    strm.avail_out = out.size();
    lzma_ret ret = lzma_code(&strm, LZMA_FINISH);
    out.resize(out.size() - strm.avail_out);
    lzma_end(&strm);
    return ret;
}

// The SDK's decoder on range-coded data, with an output of `capacity`
// bytes, and the probabilities it leaves.
struct SdkRun : ReferenceResult {
    std::vector<std::uint32_t> workspace;
};

SdkRun sdk_decode(const Props& p, const Bytes& data, std::size_t capacity) {
    SdkRun r;
    r.workspace.assign(lzma_model::entries(p.lc, p.lp), 0xDEADBEEF);
    static_cast<ReferenceResult&>(r) =
        test_support::sdk_decode(p.lc, p.lp, p.pb, data.data(), data.size(),
                                 static_cast<std::uint32_t>(capacity), r.workspace.data());
    return r;
}

// Symbol scripts that between them use every model.
const std::vector<std::pair<std::string, Script>>& scripts() {
    static const std::vector<std::pair<std::string, Script>> all = {
        {"literals", [](LzmaSymbolEncoder& e) { e.literals(varied(700, 1)); }},
        {"matches over every length coder and distance slot",
         [](LzmaSymbolEncoder& e) {
             e.literals(varied(64, 2));
             while (e.output().size() < 80000) {
                 e.match(64, 273);
                 e.literal(static_cast<std::uint8_t>(e.output().size()));
             }
             // The lowest and the highest distance of every slot that
             // the output reaches, with lengths from all three ranges.
             const unsigned lengths[] = {2, 3, 9, 10, 17, 18, 100, 272, 273};
             unsigned i = 0;
             for (unsigned slot = 0; slot < 64; slot++) {
                 const unsigned footer_bits = slot < 4 ? 0 : (slot >> 1) - 1;
                 const std::uint32_t base = slot < 4 ? slot : (2u | (slot & 1)) << footer_bits;
                 const std::uint32_t top = base + (1u << footer_bits) - 1;
                 for (std::uint32_t coded : {base, top}) {
                     if (coded >= e.output().size()) break;
                     e.match(coded + 1, lengths[i++ % 9]);
                     e.literal(static_cast<std::uint8_t>(coded));
                 }
             }
             // The largest distance: everything produced so far.
             e.match(static_cast<std::uint32_t>(e.output().size()), 5);
         }},
        {"reps, short reps and literals after them",
         [](LzmaSymbolEncoder& e) {
             e.literals(varied(200, 3));
             e.match(10, 4);
             e.match(20, 5);
             e.match(30, 6);
             e.match(40, 7);
             for (unsigned index : {0u, 1u, 2u, 3u, 3u, 1u, 2u, 0u}) {
                 e.rep(index, 2 + index * 6);
                 // A literal after a match is coded against the byte at
                 // the last distance: equal to it, and differing in its
                 // top bit, then in its bottom bit.
                 const std::uint8_t match_byte = e.output()[e.output().size() - 20];
                 e.literal(match_byte);
                 e.rep(1, 3);
                 e.literal(static_cast<std::uint8_t>(match_byte ^ 0x80));
                 e.short_rep();
                 e.literal(static_cast<std::uint8_t>(match_byte ^ 0x01));
             }
             e.short_rep();
             e.short_rep();
             e.match(7, 2);
             e.short_rep();
             e.rep(0, 273);
         }},
        {"a long random mix", [](LzmaSymbolEncoder& e) { random_symbols(e, 20000, 5); }},
    };
    return all;
}

const Props property_sets[] = {{0, 0, 0}, {3, 0, 2}, {1, 2, 2}, {8, 0, 0},
                               {0, 4, 1}, {4, 0, 4}, {8, 4, 4}};

TEST(SupportLzmaSymbols, StreamsDecodeToTheTrackedBytes) {
    // The model regions whose entries the comparisons with the SDK's
    // workspace saw away from their start: all of them, so that every
    // offset of loader/lzma_model.h is held against the SDK's layout.
    std::set<std::string> regions_seen;
    for (const Props& p : property_sets) {
        for (const auto& [name, script] : scripts()) {
            for (bool marker : {false, true}) {
                SCOPED_TRACE(name + " lc " + std::to_string(p.lc) + " lp " +
                             std::to_string(p.lp) + " pb " + std::to_string(p.pb) +
                             (marker ? " with marker" : " without marker"));
                LzmaSymbolEncoder e(p.lc, p.lp, p.pb);
                script(e);
                if (marker) e.end_marker();
                const Bytes expected = e.output();
                const Bytes data = e.finish();
                ASSERT_EQ(data.front(), 0x00);

                // liblzma takes lc + lp up to 4 only.
                if (p.lc + p.lp <= 4) {
                    Bytes out;
                    const std::uint64_t size = marker ? unknown_size : expected.size();
                    EXPECT_EQ(liblzma_decode(alone_stream(alone_header(p.lc, p.lp, p.pb,
                                                                       dict_size, size),
                                                          data),
                                             out),
                              LZMA_STREAM_END);
                    EXPECT_TRUE(out == expected);
                }

                // With a marker the SDK's decoder gets room for more, so
                // only the marker stops it; it reads every byte either way,
                // ends with the range coder finished and leaves the model.
                const std::size_t capacity = expected.size() + (marker ? 100 : 0);
                SdkRun r = sdk_decode(p, data, capacity);
                EXPECT_EQ(r.end, marker ? ReferenceEnd::marker : ReferenceEnd::size);
                EXPECT_TRUE(r.code_zero);
                EXPECT_TRUE(r.output == expected);
                EXPECT_EQ(r.consumed, data.size());
                EXPECT_TRUE(r.workspace == e.workspace());

                const DecoderView view = e.decoder_view(data.size(), capacity);
                EXPECT_EQ(view.end, marker ? End::marker : End::size);
                EXPECT_TRUE(view.output == expected);
                EXPECT_TRUE(view.workspace == e.workspace());
                EXPECT_EQ(view.bytes_read, data.size());

                const std::vector<std::uint32_t> model = e.workspace();
                for (std::uint32_t i = 0; i < model.size(); i++) {
                    if (model[i] == 1024) continue;
                    const std::string entry = test_support::model_entry_name(i);
                    regions_seen.insert(entry.substr(0, entry.find('+')));
                }
            }
        }
    }
    EXPECT_EQ(regions_seen.size(), 12u);
}

TEST(SupportLzmaSymbols, InvalidAndBoundarySymbols) {
    const Props p{1, 2, 2};
    struct Case {
        const char* name;
        Script script;  // followed by an end marker of marker_length
        unsigned marker_length;
        bool valid;
        Bytes produced;  // by both decoders, when valid
    };
    const auto abc = [](LzmaSymbolEncoder& e) { e.literals({'a', 'b', 'c'}); };
    const Case cases[] = {
        {"match first", [](LzmaSymbolEncoder& e) { e.match(1, 2); }, 2, false, {}},
        {"rep first", [](LzmaSymbolEncoder& e) { e.rep(0, 2); }, 2, false, {}},
        {"short rep first", [](LzmaSymbolEncoder& e) { e.short_rep(); }, 2, false, {}},
        {"distance one beyond the output",
         [&](LzmaSymbolEncoder& e) { abc(e); e.match(4, 2); }, 2, false, {}},
        {"largest coded distance",
         [&](LzmaSymbolEncoder& e) { abc(e); e.match(0xFFFFFFFF, 2); }, 2, false, {}},
        {"distance equal to the output",
         [&](LzmaSymbolEncoder& e) { abc(e); e.match(3, 5); }, 2, true,
         {'a', 'b', 'c', 'a', 'b', 'c', 'a', 'b'}},
        {"marker first", [](LzmaSymbolEncoder&) {}, 2, true, {}},
        {"marker with the longest length", abc, 273, true, {'a', 'b', 'c'}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LzmaSymbolEncoder e(p.lc, p.lp, p.pb);
        c.script(e);
        e.end_marker(c.marker_length);
        const Bytes data = e.finish();

        Bytes out;
        EXPECT_EQ(liblzma_decode(alone_stream(alone_header(p.lc, p.lp, p.pb, dict_size,
                                                           unknown_size),
                                              data),
                                 out),
                  c.valid ? LZMA_STREAM_END : LZMA_DATA_ERROR);
        SdkRun r = sdk_decode(p, data, 100);
        EXPECT_EQ(r.end, c.valid ? ReferenceEnd::marker : ReferenceEnd::data_error);
        const DecoderView view = e.decoder_view(data.size(), 100);
        EXPECT_EQ(view.end, c.valid ? End::marker : End::bad_distance);
        if (c.valid) {
            EXPECT_TRUE(out == c.produced);
            EXPECT_TRUE(r.output == c.produced);
            EXPECT_TRUE(view.output == c.produced);
            EXPECT_TRUE(view.open_bits.empty());
        } else {
            // The SDK refuses a repeated distance right after the is-rep
            // bit, a new one once it is decoded: both are prefixes.
            EXPECT_TRUE(view.output == r.output);
            EXPECT_FALSE(view.open_bits.empty());
        }
        EXPECT_EQ(test_support::workspace_mismatch(view, r.workspace.data()), "");
    }
}

TEST(SupportLzmaSymbols, MarkerBeforeTheStatedSize) {
    LzmaSymbolEncoder e(0, 0, 0);
    e.literals(varied(30, 4));
    e.match(30, 250);
    e.match(100, 250);
    ASSERT_EQ(e.output().size(), 530u);
    e.end_marker();
    const Bytes expected = e.output();
    SdkRun r = sdk_decode({0, 0, 0}, e.finish(), 630);
    EXPECT_EQ(r.end, ReferenceEnd::marker);
    EXPECT_TRUE(r.output == expected);
}

// needed_size() at every symbol boundary, against what the SDK's decoder
// reads when it is asked for exactly the bytes produced by then.
TEST(SupportLzmaSymbols, NeededSizeIsWhatTheDecoderReads) {
    const Props p{1, 2, 2};
    struct Checkpoint {
        std::size_t produced, needed;
        bool final_byte;
    };
    std::vector<Checkpoint> checkpoints;
    LzmaSymbolEncoder e(p.lc, p.lp, p.pb);
    auto mark = [&] {
        checkpoints.push_back({e.output().size(), e.needed_size(),
                               e.final_normalisation_reads_byte()});
    };
    mark();
    for (int i = 0; i < 400; i++) {
        random_symbols(e, 1, 7 + i);
        mark();
    }
    const Bytes full_output = e.output();
    const std::size_t last_needed = e.needed_size();
    const Bytes data = e.finish();
    EXPECT_EQ(data.size(), last_needed);

    unsigned with_final_byte = 0;
    for (const Checkpoint& c : checkpoints) {
        SCOPED_TRACE("after " + std::to_string(c.produced) + " bytes");
        const Bytes expected(full_output.begin(), full_output.begin() + c.produced);
        // With the whole data available it reads exactly `needed`.
        SdkRun whole = sdk_decode(p, data, c.produced);
        ASSERT_EQ(whole.end, ReferenceEnd::size);
        ASSERT_TRUE(whole.output == expected);
        ASSERT_EQ(whole.consumed, c.needed);
        // That prefix suffices; one byte less does not.
        Bytes prefix(data.begin(), data.begin() + c.needed);
        SdkRun exact = sdk_decode(p, prefix, c.produced);
        ASSERT_EQ(exact.end, ReferenceEnd::size);
        ASSERT_TRUE(exact.output == expected);
        prefix.pop_back();
        ASSERT_EQ(sdk_decode(p, prefix, c.produced).end, ReferenceEnd::needs_input);
        // A byte read only by the final normalisation can hold anything.
        if (c.final_byte) {
            with_final_byte++;
            for (std::uint8_t v : Bytes{0x00, 0x7F, 0xFF}) {
                prefix.push_back(v);
                SdkRun any = sdk_decode(p, prefix, c.produced);
                ASSERT_EQ(any.end, ReferenceEnd::size);
                ASSERT_TRUE(any.output == expected);
                prefix.pop_back();
            }
        }
    }
    // Both kinds of end occurred.
    EXPECT_GT(with_final_byte, 0u);
    EXPECT_LT(with_final_byte, checkpoints.size());
}

// Small streams that the view is checked on for every cut of their data.
struct CutStream {
    const char* name;
    Props props;
    Script script;
    bool marker;  // ends in an end-of-stream marker, output room to spare
};

const std::vector<CutStream>& cut_streams() {
    static const std::vector<CutStream> all = {
        {"literals, a longest match, literals", {1, 2, 2},
         [](LzmaSymbolEncoder& e) {
             e.literals(varied(20, 11));
             e.match(20, 273);
             e.literals(varied(30, 12));
         },
         false},
        {"every kind of symbol, then the marker", {3, 0, 2},
         test_support::every_symbol_kind, true},
        {"lp 4, pb 4", {0, 4, 4}, [](LzmaSymbolEncoder& e) { random_symbols(e, 60, 17); }, false},
    };
    return all;
}

// The view of the data cut to every length, against liblzma, which stops
// behind the last bit it can decide as the loader's rules do, and against
// the SDK's decoder, which stops a symbol earlier: its state must be the
// view's for an output size of what it produced.
TEST(SupportLzmaSymbols, DecoderViewOfCutData) {
    for (const CutStream& c : cut_streams()) {
        SCOPED_TRACE(c.name);
        const Props& p = c.props;
        LzmaSymbolEncoder e(p.lc, p.lp, p.pb);
        c.script(e);
        if (c.marker) e.end_marker();
        const Bytes data = e.finish();
        const auto room = static_cast<std::uint32_t>(e.output().size() + (c.marker ? 10 : 0));
        unsigned sdk_behind = 0;
        for (std::size_t length = 0; length <= data.size(); length++) {
            SCOPED_TRACE("cut to " + std::to_string(length));
            const Bytes cut(data.begin(), data.begin() + length);
            const DecoderView view = e.decoder_view(length, room);
            ASSERT_NE(view.end, End::undetermined);
            ASSERT_EQ(view.success(), length == data.size());
            ASSERT_EQ(view.bytes_read, length);

            const ReferenceResult lz = test_support::liblzma_decode(
                p.lc, p.lp, p.pb, cut.data(), cut.size(), room, !c.marker);
            ASSERT_EQ(lz.end, view.success() ? (c.marker ? ReferenceEnd::marker : ReferenceEnd::size)
                                             : ReferenceEnd::needs_input);
            ASSERT_TRUE(lz.output == view.output) << lz.output.size() << " " << view.output.size();

            const SdkRun sdk = sdk_decode(p, cut, room);
            ASSERT_EQ(sdk.end, view.success() ? lz.end : ReferenceEnd::needs_input);
            if (view.success()) {
                ASSERT_TRUE(sdk.output == view.output);
                ASSERT_TRUE(sdk.workspace == view.workspace);
            } else if (length >= 5) {
                const DecoderView at_sdk_end =
                    e.decoder_view(length, static_cast<std::uint32_t>(sdk.output.size()));
                ASSERT_TRUE(at_sdk_end.success());
                ASSERT_TRUE(at_sdk_end.output == sdk.output);
                ASSERT_EQ(test_support::workspace_mismatch(at_sdk_end, sdk.workspace.data()), "");
            }
            sdk_behind += sdk.output.size() < view.output.size();
        }
        // The cuts met both kinds of end: the SDK even with the view, and
        // one symbol behind it.
        EXPECT_GT(sdk_behind, 0u);
    }
}

// The view for every output size up to the data's, cutting matches at
// every point: the SDK agrees on the bytes, the model and the bytes read,
// and liblzma on the bytes.
TEST(SupportLzmaSymbols, DecoderViewOfSmallerOutputSizes) {
    for (const CutStream& c : cut_streams()) {
        SCOPED_TRACE(c.name);
        const Props& p = c.props;
        LzmaSymbolEncoder e(p.lc, p.lp, p.pb);
        c.script(e);
        const Bytes data = e.finish();
        for (std::uint32_t size = 0; size <= e.output().size(); size++) {
            SCOPED_TRACE("output size " + std::to_string(size));
            const DecoderView view = e.decoder_view(data.size(), size);
            ASSERT_EQ(view.end, End::size);
            ASSERT_TRUE(view.output == Bytes(e.output().begin(), e.output().begin() + size));
            const SdkRun sdk = sdk_decode(p, data, size);
            ASSERT_EQ(sdk.end, ReferenceEnd::size);
            ASSERT_TRUE(sdk.output == view.output);
            ASSERT_EQ(sdk.consumed, view.bytes_read);
            // With no room the SDK leaves the probabilities alone.
            if (size > 0) ASSERT_TRUE(sdk.workspace == view.workspace);
            const ReferenceResult lz =
                test_support::liblzma_decode(p.lc, p.lp, p.pb, data.data(), data.size(), size);
            ASSERT_TRUE(lz.output == view.output);
        }
    }
}

TEST(SupportLzmaSymbols, WorkspaceMismatchNamesTheEntry) {
    LzmaSymbolEncoder e(0, 0, 0);
    e.literals({1, 2});
    e.match(3, 2);  // beyond the output
    const DecoderView view = e.decoder_view(e.finish().size(), 10);
    ASSERT_EQ(view.end, End::bad_distance);
    std::vector<std::uint32_t> workspace = view.workspace;
    EXPECT_EQ(test_support::workspace_mismatch(view, workspace.data()), "");
    for (const auto& c : view.open_bits) {
        workspace[c.entry] = c.value;
        EXPECT_EQ(test_support::workspace_mismatch(view, workspace.data()), "");
    }
    // A later bit without an earlier one is no prefix.
    workspace[view.open_bits.front().entry] = view.workspace[view.open_bits.front().entry];
    EXPECT_NE(test_support::workspace_mismatch(view, workspace.data()), "");
    workspace = view.workspace;
    workspace[lzma_model::literal + 0x201] = 7;
    EXPECT_EQ(test_support::workspace_mismatch(view, workspace.data()),
              "workspace entry 2359 (literal+513) holds 7, the model 1024");
}

TEST(SupportLzmaSymbols, AloneHeader) {
    struct Case {
        unsigned lc, lp, pb;
        std::uint32_t dict;
        std::uint64_t size;
        std::array<std::uint8_t, 13> bytes;
    };
    const Case cases[] = {
        {1, 2, 2, 0x00800000, 20324141,
         {0x6D, 0x00, 0x00, 0x80, 0x00, 0x2D, 0x1F, 0x36, 0x01, 0x00, 0x00, 0x00, 0x00}},
        {8, 4, 4, 0xFFFFFFFF, unknown_size,
         {0xE0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {0, 0, 0, 0x12345678, 0x0102030405060708,
         {0x00, 0x78, 0x56, 0x34, 0x12, 0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01}},
        // Out of range values are written as given: 225.
        {0, 0, 5, 0, 1, {0xE1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(alone_header(c.lc, c.lp, c.pb, c.dict, c.size), c.bytes) << c.size;
    }
}

}  // namespace
