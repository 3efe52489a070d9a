// The loader's LZMA decoder against the LZMA SDK's decoder and liblzma on
// arbitrary range-coded data.
//
// Input: the properties byte, the output size (16 bits, little-endian), one
// byte that picks a second, smaller output size, then the range-coded data.
// lc + lp above 8 makes a workspace of 1.2 to 12 MB, and setting that up
// would take most of the fuzzer's time: a properties byte below 225 is
// taken with lc lowered until lc + lp is at most 8, and the bytes 225..255
// stand for the properties 224 down to 194 as they are, lc 8 with lp 4
// (and pb 4) among them.  Input, output and workspace each sit in an
// allocation of exactly their size, so ASan reports any access outside
// them.  For each of the two output sizes:
//  - fewer than five bytes: data error, every entry 1024, nothing written;
//  - the SDK is given the same data with its first byte 0 (the only first
//    byte it takes; ours takes any and tests none).  Where the SDK
//    succeeds, ours succeeds with the same bytes, the same number of them
//    and the same workspace.  Where the SDK runs out of input, ours fails;
//    the SDK, which decodes a symbol near the end only when the normalisation
//    behind it has its byte, has written a prefix of ours.  Where the SDK
//    refuses the data, ours fails with the same bytes written, or - at an
//    end-of-stream marker whose range coder is not finished, which the SDK
//    refuses and ours takes - succeeds with those bytes and the SDK's model;
//  - liblzma's raw decoder (lc + lp <= 4) writes exactly the bytes ours
//    writes, and where it ends the stream ours succeeds;
//  - the smaller size succeeds wherever the larger does, with a prefix of
//    its bytes.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "loader/kernel_decode.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/support/lzma_references.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using test_support::ReferenceEnd;
using test_support::ReferenceResult;

struct Ours {
    bool ok = false;
    std::size_t written = 0;  // output bytes the decoder wrote
    Bytes output;             // those bytes
    std::unique_ptr<std::uint32_t[]> workspace;
    std::uint32_t entries = 0;
};

// One run of ours into an output prefilled with `fill`.
bool run_ours(const DecoderProps& props, const Bytes& input, std::uint8_t* output,
              std::uint32_t output_size, std::uint8_t fill) {
    std::memset(output, fill, output_size);
    // A copy of exactly the input's size, also for an empty input.
    const std::unique_ptr<std::uint8_t[]> in(new std::uint8_t[input.size()]);
    if (!input.empty()) std::memcpy(in.get(), input.data(), input.size());
    return lzma_decode(props, in.get(), static_cast<std::uint32_t>(input.size()), output,
                       output_size);
}

// Ours on the input; a second run into a differently filled output tells
// the bytes written from the filling where the first cannot.  The
// workspace is left as it was before the first input byte was read: the
// decoder sets every entry.
Ours decode_ours(const DecoderProps& given, const Bytes& input, std::uint32_t output_size) {
    Ours r;
    r.entries = workspace_entries(given.lc, given.lp);
    r.workspace.reset(new std::uint32_t[r.entries]);
    const DecoderProps props{given.lc, given.lp, given.pb, r.workspace.get()};
    const std::unique_ptr<std::uint8_t[]> first(new std::uint8_t[output_size]);
    r.ok = run_ours(props, input, first.get(), output_size, 0xA5);
    r.written = output_size;
    while (r.written > 0 && first[r.written - 1] == 0xA5) r.written--;
    if (r.written < output_size) {
        const std::unique_ptr<std::uint8_t[]> second(new std::uint8_t[output_size]);
        const bool ok_again = run_ours(props, input, second.get(), output_size, 0x5A);
        FUZZ_CHECK(ok_again == r.ok, "the same outcome on the same input");
        while (r.written < output_size && second[r.written] != 0x5A) {
            FUZZ_CHECK(second[r.written] == first[r.written], "the same bytes on the same input");
            r.written++;
        }
        for (std::size_t i = r.written; i < output_size; i++) {
            FUZZ_CHECK(first[i] == 0xA5 && second[i] == 0x5A, "the bytes written come first");
        }
    }
    r.output.assign(first.get(), first.get() + r.written);

    if (input.size() < 5) {
        FUZZ_CHECK(!r.ok, "fewer than five bytes is a data error");
        for (std::uint32_t i = 0; i < r.entries; i++) {
            FUZZ_CHECK(r.workspace[i] == 1024, "workspace set to one half");
        }
        FUZZ_CHECK(r.written == 0, "nothing written");
    }
    return r;
}

bool same_workspace(const Ours& ours, const std::uint32_t* other) {
    return std::memcmp(ours.workspace.get(), other, ours.entries * sizeof(std::uint32_t)) == 0;
}

bool starts_with(const Bytes& whole, const Bytes& part) {
    return part.size() <= whole.size() && std::equal(part.begin(), part.end(), whole.begin());
}

Ours compare(const DecoderProps& props, const Bytes& input, std::uint32_t output_size) {
    Ours ours = decode_ours(props, input, output_size);

    // The SDK, with the first byte it wants.
    Bytes zero_first(input);
    if (!zero_first.empty()) zero_first[0] = 0;
    const std::unique_ptr<std::uint32_t[]> sdk_workspace(new std::uint32_t[ours.entries]);
    const ReferenceResult sdk = test_support::sdk_decode(props.lc, props.lp, props.pb,
                                                         zero_first.data(), zero_first.size(),
                                                         output_size, sdk_workspace.get());
    switch (sdk.end) {
        case ReferenceEnd::size:
        case ReferenceEnd::marker:
            FUZZ_CHECK(ours.ok, "the SDK succeeds: so does ours");
            FUZZ_CHECK(ours.output == sdk.output, "the SDK succeeds: the same bytes");
            // With no room the SDK never sets its probabilities.
            FUZZ_CHECK(output_size == 0 || same_workspace(ours, sdk_workspace.get()),
                       "the SDK succeeds: the same workspace");
            break;
        case ReferenceEnd::needs_input:
            FUZZ_CHECK(!ours.ok, "the SDK runs out of input: ours fails");
            FUZZ_CHECK(starts_with(ours.output, sdk.output), "the SDK wrote a prefix of ours");
            break;
        case ReferenceEnd::data_error:
            FUZZ_CHECK(ours.output == sdk.output, "the SDK refuses the data: the same bytes");
            if (ours.ok) {
                FUZZ_CHECK(ours.written < output_size, "taken where the SDK refuses: at a marker");
                FUZZ_CHECK(same_workspace(ours, sdk_workspace.get()),
                           "at a marker: the same workspace");
            }
            break;
        case ReferenceEnd::unsupported:
            FUZZ_CHECK(false, "the SDK takes every lc, lp and pb");
    }

    if (props.lc + props.lp <= 4 && !input.empty()) {
        for (bool size_known : {true, false}) {
            const ReferenceResult lz = test_support::liblzma_decode(
                props.lc, props.lp, props.pb, zero_first.data(), zero_first.size(), output_size,
                size_known);
            FUZZ_CHECK(lz.output == ours.output, "liblzma writes the bytes ours writes");
            if (lz.end == ReferenceEnd::size || lz.end == ReferenceEnd::marker) {
                FUZZ_CHECK(ours.ok, "liblzma ends the stream: ours succeeds");
            }
        }
    }
    return ours;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) return -1;
    const std::uint32_t properties = data[0] < 225 ? data[0] : 224 - (data[0] - 225);
    const std::uint32_t lp = properties / 9 % 5;
    std::uint32_t lc = properties % 9;
    if (data[0] < 225 && lc + lp > 8) lc = 8 - lp;
    const DecoderProps props{lc, lp, properties / 45, nullptr};
    const std::uint32_t output_size = data[1] | data[2] << 8;
    const std::uint32_t smaller_size = output_size * data[3] / 256;
    const Bytes input(data + 4, data + size);

    const Ours full = compare(props, input, output_size);
    const Ours cut = compare(props, input, smaller_size);
    if (full.ok) {
        FUZZ_CHECK(cut.ok, "a smaller output size succeeds where the full size does");
        // Up to the smaller size, or to the marker that ended the full one.
        const std::size_t expected = smaller_size < full.written ? smaller_size : full.written;
        FUZZ_CHECK(starts_with(full.output, cut.output) && cut.written == expected,
                   "a smaller size decodes a prefix");
    }
    return 0;
}
