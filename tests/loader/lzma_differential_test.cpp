// The loader's decoder against the two reference decoders, the LZMA SDK's
// (LzmaDec.c) and liblzma's raw LZMA1 decoder, and against the symbol
// encoder's own model, over streams that between them use every symbol
// kind, every match length, the distance slots' boundaries, the corners
// of lc, lp and pb, output sizes that cut matches, and input cut at every
// length.
//
// The references and the loader part in three places, where the expected
// result comes from the encoder's model alone: the first range-coder byte
// (both references refuse anything but 0), the code behind an end-of-stream
// marker (both want it 0) and the state after the input runs out (the SDK
// has dropped the last complete symbol).  Elsewhere the outcome and the
// bytes must agree with them, and the workspace with the SDK's.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "loader/lzma_model.h"
#include "tests/loader/decode_harness.h"
#include "tests/support/lzma_references.h"
#include "tests/support/lzma_symbols.h"
#include "tests/support/symbol_scripts.h"

namespace {

using decode_test::Bytes;
using decode_test::decode;
using decode_test::matches_view;
using decode_test::Props;
using decode_test::DecodeRun;
using test_support::DecoderView;
using test_support::LzmaSymbolEncoder;
using test_support::ReferenceEnd;
using test_support::ReferenceResult;
using End = DecoderView::End;
using Script = std::function<void(LzmaSymbolEncoder&)>;

using test_support::random_symbols;
using test_support::varied;
constexpr auto every_kind = test_support::every_symbol_kind;

void with_marker(LzmaSymbolEncoder& e, const Script& s) {
    s(e);
    e.end_marker();
}

// The output size a case gives the decoder, from the bytes its symbols
// produce.
using OutputSize = std::function<std::uint32_t(std::uint32_t produced)>;
const OutputSize exact = [](std::uint32_t n) { return n; };
OutputSize room(std::uint32_t extra) {
    return [extra](std::uint32_t n) { return n + extra; };
}
OutputSize fewer(std::uint32_t less) {
    return [less](std::uint32_t n) { return n - less; };
}
OutputSize fixed(std::uint32_t size) {
    return [size](std::uint32_t) { return size; };
}

struct StreamCase {
    std::string name;
    Props props;
    Script script;
    OutputSize size;
};

// Failure messages name the case, not its bytes.
void PrintTo(const StreamCase& c, std::ostream* os) { *os << c.name; }

std::string props_name(const Props& p) {
    return "lc" + std::to_string(p.lc) + "_lp" + std::to_string(p.lp) + "_pb" + std::to_string(p.pb);
}

const Props corners[] = {{0, 0, 0}, {8, 0, 0}, {0, 4, 4}, {8, 4, 4}, {1, 2, 2}, {3, 0, 2}};
constexpr Props shipped{1, 2, 2};

std::vector<StreamCase> stream_cases() {
    std::vector<StreamCase> cases;
    for (const Props& p : corners) {
        cases.push_back({"every_kind_and_marker_" + props_name(p), p,
                         [](LzmaSymbolEncoder& e) { with_marker(e, every_kind); }, room(100)});
        cases.push_back({"random_mix_" + props_name(p), p,
                         [](LzmaSymbolEncoder& e) { random_symbols(e, 3000, 21); }, exact});
    }

    // Every length from both length coders, at every position state.
    cases.push_back({"match_lengths_2_to_273", shipped,
                     [](LzmaSymbolEncoder& e) {
                         e.literals(varied(300, 31));
                         for (unsigned len = 2; len <= 273; len++) {
                             e.match(1 + (len * 37) % 300, len);
                             e.literal(static_cast<std::uint8_t>(len));
                         }
                     },
                     exact});
    cases.push_back({"rep_lengths_2_to_273", shipped,
                     [](LzmaSymbolEncoder& e) {
                         e.literals(varied(300, 32));
                         e.match(100, 2);
                         e.match(200, 2);
                         e.match(300, 2);
                         for (unsigned len = 2; len <= 273; len++) {
                             e.rep(len % 4, len);
                             e.literal(static_cast<std::uint8_t>(len));
                         }
                     },
                     exact});

    // The lowest and the highest distance of every slot up to 2^21 bytes
    // back (so both sides of each boundary), and the bytes produced.
    cases.push_back({"distance_slot_boundaries", shipped,
                     [](LzmaSymbolEncoder& e) {
                         e.literals(varied(64, 33));
                         while (e.output().size() < (1u << 21) + 64) e.match(64, 273);
                         for (unsigned slot = 0; slot < 64; slot++) {
                             const unsigned footer = slot < 4 ? 0 : (slot >> 1) - 1;
                             const std::uint32_t base =
                                 slot < 4 ? slot : (2u | (slot & 1)) << footer;
                             for (std::uint32_t coded : {base, base + (1u << footer) - 1}) {
                                 if (coded >= e.output().size()) break;
                                 e.match(coded + 1, 2 + slot % 5);  // all four distance states
                                 e.literal(static_cast<std::uint8_t>(slot));
                             }
                         }
                         e.match(static_cast<std::uint32_t>(e.output().size()), 273);
                     },
                     exact});

    // Distances beyond the bytes produced, of every kind.
    const std::pair<const char*, Script> bad[] = {
        {"match_first", [](LzmaSymbolEncoder& e) { e.match(1, 2); }},
        {"rep0_first", [](LzmaSymbolEncoder& e) { e.rep(0, 2); }},
        {"rep1_first", [](LzmaSymbolEncoder& e) { e.rep(1, 20); }},
        {"rep2_first", [](LzmaSymbolEncoder& e) { e.rep(2, 273); }},
        {"rep3_first", [](LzmaSymbolEncoder& e) { e.rep(3, 5); }},
        {"short_rep_first", [](LzmaSymbolEncoder& e) { e.short_rep(); }},
        {"distance_one_beyond_after_one_byte",
         [](LzmaSymbolEncoder& e) {
             e.literal(7);
             e.match(2, 2);
         }},
        {"distance_one_beyond_at_slot_14",
         [](LzmaSymbolEncoder& e) {
             e.literals(varied(128, 34));
             e.match(129, 10);
         }},
        {"distance_one_beyond_at_slot_40",
         [](LzmaSymbolEncoder& e) {
             e.literals(varied(64, 35));
             while (e.output().size() < (1u << 20)) e.match(64, 273);
             e.match(static_cast<std::uint32_t>(e.output().size()) + 1, 100);
         }},
        {"largest_distance_short_of_the_marker",
         [](LzmaSymbolEncoder& e) {
             e.literals(varied(10, 36));
             e.match(0xFFFFFFFF, 2);
         }},
    };
    for (const auto& [name, symbol] : bad) {
        const Script s = symbol;
        cases.push_back({std::string("bad_") + name, shipped,
                         [s](LzmaSymbolEncoder& e) {
                             s(e);
                             e.literals({1, 2, 3});
                         },
                         fixed(1000)});
    }

    // The end-of-stream marker.
    cases.push_back({"marker_first", shipped, [](LzmaSymbolEncoder& e) { e.end_marker(); }, fixed(100)});
    cases.push_back({"marker_with_the_longest_length", shipped,
                     [](LzmaSymbolEncoder& e) {
                         e.literals(varied(3, 37));
                         e.end_marker(273);
                     },
                     room(1)});
    cases.push_back({"marker_after_530_bytes_size_630", {0, 0, 0},
                     [](LzmaSymbolEncoder& e) {
                         e.literals(varied(30, 38));
                         e.match(30, 250);
                         e.match(100, 250);
                         e.end_marker();
                     },
                     room(100)});
    cases.push_back({"marker_then_more_symbols", shipped,
                     [](LzmaSymbolEncoder& e) {
                         every_kind(e);
                         e.end_marker();
                         random_symbols(e, 50, 39);
                     },
                     fixed(10000)});
    cases.push_back({"marker_exactly_at_the_size", shipped,
                     [](LzmaSymbolEncoder& e) { with_marker(e, every_kind); }, exact});

    // Output sizes that cut the decoding short.
    cases.push_back({"size_cut_inside_the_longest_match", shipped,
                     [](LzmaSymbolEncoder& e) {
                         e.literals(varied(20, 40));
                         e.match(20, 273);
                         e.literals(varied(30, 41));
                     },
                     fewer(30 + 100)});
    cases.push_back({"size_cut_one_byte_into_a_rep", shipped,
                     [](LzmaSymbolEncoder& e) {
                         e.literals(varied(20, 42));
                         e.match(7, 5);
                         e.rep(0, 40);
                         e.literals(varied(3, 43));
                     },
                     fewer(3 + 39)});
    cases.push_back({"size_cut_one_byte_before_a_match_ends", shipped,
                     [](LzmaSymbolEncoder& e) {
                         e.literals(varied(20, 44));
                         e.match(20, 100);
                     },
                     fewer(1)});
    cases.push_back({"size_cut_before_a_bad_distance", shipped,
                     [](LzmaSymbolEncoder& e) {
                         e.literals(varied(20, 45));
                         e.match(1000, 100);
                     },
                     fixed(20)});
    cases.push_back({"size_one", {0, 0, 0}, [](LzmaSymbolEncoder& e) { e.literals({0x42, 0x43}); },
                     fixed(1)});
    cases.push_back({"size_zero", shipped, [](LzmaSymbolEncoder& e) { every_kind(e); }, fixed(0)});
    return cases;
}

std::string test_name(const std::string& name) {
    std::string out;
    for (char c : name) out += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return out;
}

// One case encoded: its data, output size and the rules' result.
struct Encoded {
    Bytes data;
    std::uint32_t size;
    DecoderView view;
};

Encoded encode(const StreamCase& c) {
    LzmaSymbolEncoder e(c.props.lc, c.props.lp, c.props.pb);
    c.script(e);
    const std::uint32_t size = c.size(static_cast<std::uint32_t>(e.output().size()));
    Bytes data = e.finish();
    DecoderView view = e.decoder_view(data.size(), size);
    return {std::move(data), size, std::move(view)};
}

bool liblzma_takes(const Props& p) { return p.lc + p.lp <= 4; }

class DecoderDifferential : public ::testing::TestWithParam<StreamCase> {};

TEST_P(DecoderDifferential, AgreesWithTheModelAndTheReferences) {
    const StreamCase& c = GetParam();
    const Props& p = c.props;
    const Encoded enc = encode(c);
    const DecoderView& view = enc.view;
    ASSERT_NE(view.end, End::undetermined);

    // Ours, with only the bytes that the rules let it read readable and the
    // whole data given.
    const DecodeRun ours = decode(p, enc.data, view.bytes_read, static_cast<std::uint32_t>(enc.data.size()),
                            enc.size);
    EXPECT_TRUE(matches_view(ours, view));

    // The SDK: where it succeeds ours does, with its bytes and its model;
    // where it runs out of input or refuses a distance, ours fails.  It
    // also refuses a marker whose range coder is not finished.
    std::vector<std::uint32_t> sdk_workspace(lzma_model::entries(p.lc, p.lp), 0);
    const ReferenceResult sdk = test_support::sdk_decode(p.lc, p.lp, p.pb, enc.data.data(),
                                                         enc.data.size(), enc.size,
                                                         sdk_workspace.data());
    SCOPED_TRACE(std::string("the SDK: ") + test_support::reference_end_name(sdk.end));
    switch (sdk.end) {
        case ReferenceEnd::size:
        case ReferenceEnd::marker:
            EXPECT_TRUE(ours.ok);
            EXPECT_TRUE(Bytes(ours.output.begin(), ours.output.begin() + sdk.output.size()) ==
                        sdk.output);
            EXPECT_EQ(sdk.output.size(), view.output.size());
            if (enc.size > 0) {
                EXPECT_TRUE(std::equal(sdk_workspace.begin(), sdk_workspace.end(),
                                       ours.workspace.begin()));
            }
            break;
        case ReferenceEnd::needs_input:
            EXPECT_FALSE(ours.ok);
            break;
        case ReferenceEnd::data_error:
            if (view.end != End::marker) EXPECT_FALSE(ours.ok);
            EXPECT_TRUE(std::equal(sdk.output.begin(), sdk.output.end(), ours.output.begin()));
            break;
        case ReferenceEnd::unsupported:
            ADD_FAILURE();
    }

    // liblzma writes the same bytes, the marker's case and all; where it
    // ends the stream, ours succeeds.
    if (liblzma_takes(p)) {
        const bool at_marker = view.end == End::marker;
        const ReferenceResult lz = test_support::liblzma_decode(
            p.lc, p.lp, p.pb, enc.data.data(), enc.data.size(), enc.size, !at_marker);
        SCOPED_TRACE(std::string("liblzma: ") + test_support::reference_end_name(lz.end));
        EXPECT_TRUE(lz.output == view.output);
        if (lz.end == ReferenceEnd::size || lz.end == ReferenceEnd::marker) EXPECT_TRUE(ours.ok);
    }

    // The first byte: any value, the same result.
    for (std::uint8_t first : {0x7F, 0xFF}) {
        SCOPED_TRACE("first byte " + std::to_string(first));
        Bytes other = enc.data;
        other[0] = first;
        const DecodeRun run = decode(p, other, view.bytes_read, static_cast<std::uint32_t>(other.size()),
                               enc.size);
        EXPECT_TRUE(run.ok == ours.ok && run.output == ours.output &&
                    run.workspace == ours.workspace);
    }
}

INSTANTIATE_TEST_SUITE_P(Streams, DecoderDifferential, ::testing::ValuesIn(stream_cases()),
                         [](const ::testing::TestParamInfo<StreamCase>& info) {
                             return test_name(info.param.name);
                         });

// The data cut to every length: ours leaves exactly the model's state at
// the failing fetch; the SDK, which stops a symbol earlier, agrees on the
// outcome and on the bytes it wrote; liblzma, which stops where ours does,
// on all the bytes.
std::vector<StreamCase> cut_cases() {
    return {
        {"literals_longest_match_literals", shipped,
         [](LzmaSymbolEncoder& e) {
             e.literals(varied(20, 51));
             e.match(20, 273);
             e.literals(varied(30, 52));
         },
         exact},
        {"every_kind_and_marker_lc3_lp0_pb2", {3, 0, 2},
         [](LzmaSymbolEncoder& e) { with_marker(e, every_kind); }, room(10)},
        {"random_mix_lc0_lp4_pb4", {0, 4, 4}, [](LzmaSymbolEncoder& e) { random_symbols(e, 80, 53); },
         exact},
        {"random_mix_lc8_lp0_pb0", {8, 0, 0}, [](LzmaSymbolEncoder& e) { random_symbols(e, 80, 54); },
         exact},
        {"marker_then_more_symbols", shipped,
         [](LzmaSymbolEncoder& e) {
             e.literals(varied(10, 55));
             e.end_marker();
             e.literals(varied(10, 56));
         },
         room(10)},
        {"bad_rep_first", shipped, [](LzmaSymbolEncoder& e) { e.rep(1, 273); }, fixed(10)},
        {"size_cut_inside_a_match", {0, 0, 0},
         [](LzmaSymbolEncoder& e) {
             e.literals(varied(30, 57));
             e.match(25, 200);
             e.literals(varied(30, 58));
         },
         fixed(100)},
    };
}

class DecoderInputCut : public ::testing::TestWithParam<StreamCase> {};

TEST_P(DecoderInputCut, EveryLength) {
    const StreamCase& c = GetParam();
    const Props& p = c.props;
    LzmaSymbolEncoder e(p.lc, p.lp, p.pb);
    c.script(e);
    const std::uint32_t size = c.size(static_cast<std::uint32_t>(e.output().size()));
    const Bytes data = e.finish();
    unsigned failures = 0;
    for (std::size_t length = 0; length <= data.size() && failures < 3; length++) {
        SCOPED_TRACE("cut to " + std::to_string(length) + " of " + std::to_string(data.size()));
        const Bytes cut(data.begin(), data.begin() + length);
        const DecoderView view = e.decoder_view(length, size);
        ASSERT_NE(view.end, End::undetermined);
        const DecodeRun ours = decode(p, cut, size);
        const ::testing::AssertionResult same = matches_view(ours, view);
        EXPECT_TRUE(same);
        failures += !same;

        std::vector<std::uint32_t> sdk_workspace(lzma_model::entries(p.lc, p.lp), 0);
        const ReferenceResult sdk =
            test_support::sdk_decode(p.lc, p.lp, p.pb, cut.data(), cut.size(), size, sdk_workspace.data());
        if (sdk.end == ReferenceEnd::size || sdk.end == ReferenceEnd::marker) {
            EXPECT_TRUE(ours.ok);
            EXPECT_TRUE(sdk_workspace == view.workspace);
        }
        if (sdk.end == ReferenceEnd::needs_input) EXPECT_FALSE(ours.ok);
        EXPECT_TRUE(std::equal(sdk.output.begin(), sdk.output.end(), ours.output.begin()));

        if (liblzma_takes(p)) {
            const ReferenceResult lz = test_support::liblzma_decode(
                p.lc, p.lp, p.pb, cut.data(), cut.size(), size, view.end != End::marker);
            EXPECT_TRUE(lz.output == view.output);
            if (lz.end == ReferenceEnd::needs_input) EXPECT_FALSE(ours.ok);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Streams, DecoderInputCut, ::testing::ValuesIn(cut_cases()),
                         [](const ::testing::TestParamInfo<StreamCase>& info) {
                             return test_name(info.param.name);
                         });

// Every output size up to the bytes a stream of every kind produces, so
// that each match and rep is cut at each of its bytes: the model's bytes
// and workspace, the SDK's too, and no byte read behind the ones the
// decoding needs.
TEST(DecoderOutputSize, EveryByte) {
    LzmaSymbolEncoder e(1, 2, 2);
    every_kind(e);
    e.match(40, 273);
    e.rep(1, 100);
    const auto produced = static_cast<std::uint32_t>(e.output().size());
    const Bytes data = e.finish();
    for (std::uint32_t size = 0; size <= produced; size++) {
        SCOPED_TRACE("output size " + std::to_string(size));
        const DecoderView view = e.decoder_view(data.size(), size);
        ASSERT_EQ(view.end, End::size);
        const DecodeRun ours =
            decode(shipped, data, view.bytes_read, static_cast<std::uint32_t>(data.size()), size);
        ASSERT_TRUE(matches_view(ours, view));
        std::vector<std::uint32_t> sdk_workspace(lzma_model::entries(1, 2), 0);
        const ReferenceResult sdk =
            test_support::sdk_decode(1, 2, 2, data.data(), data.size(), size, sdk_workspace.data());
        ASSERT_EQ(sdk.end, ReferenceEnd::size);
        ASSERT_TRUE(sdk.output == view.output);
        ASSERT_EQ(sdk.consumed, view.bytes_read);
        if (size > 0) ASSERT_TRUE(sdk_workspace == view.workspace);
    }
}

}  // namespace
