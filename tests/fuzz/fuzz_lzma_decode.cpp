// The decoding step's decoder on arbitrary range-coded data.
//
// Input: the properties byte (taken modulo 225), the output size (16 bits,
// little-endian), one byte that picks a smaller output size, then the
// range-coded data.  Input, output and workspace each sit in an allocation
// of exactly their size, so ASan reports any access outside them.  Beyond
// that the decoder must
//  - give the same outcome and bytes whatever the first range-coder byte;
//  - with a smaller output size, give a prefix of the same bytes, and
//    succeed whenever the larger size succeeds;
//  - decode, given one spare byte behind the data, whatever liblzma's raw
//    LZMA1 decoder accepts (lc + lp <= 4, first byte 0), to the same bytes,
//    leaving the output behind an end-of-stream marker untouched.
#include <lzma.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "loader/kernel_decode.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

constexpr std::uint8_t untouched = 0xA5;
constexpr std::uint32_t workspace_fill = 0xDEADBEEF;

struct Outcome {
    bool ok;
    std::vector<std::uint8_t> output;
};

Outcome decode(std::uint32_t properties, const std::vector<std::uint8_t>& input,
               std::uint32_t output_size) {
    DecoderProps props{properties % 9, properties / 9 % 5, properties / 45, nullptr};
    std::vector<std::uint32_t> workspace(workspace_entries(props.lc, props.lp), workspace_fill);
    props.probs = workspace.data();
    // Copies of exactly the right size, also for an empty input.
    std::uint8_t* in = new std::uint8_t[input.size()];
    if (!input.empty()) std::memcpy(in, input.data(), input.size());
    Outcome result{false, std::vector<std::uint8_t>(output_size, untouched)};
    result.ok = lzma_decode(props, in, static_cast<std::uint32_t>(input.size()),
                            result.output.data(), output_size);
    delete[] in;
    if (input.size() < 5) {
        FUZZ_CHECK(!result.ok, "fewer than five bytes is a data error");
        for (std::uint32_t e : workspace) FUZZ_CHECK(e == 1024, "workspace set to one half");
        for (std::uint8_t b : result.output) FUZZ_CHECK(b == untouched, "nothing written");
    }
    return result;
}

bool same_prefix(const Outcome& a, const Outcome& b, std::size_t n) {
    return n == 0 || std::memcmp(a.output.data(), b.output.data(), n) == 0;
}

// liblzma's verdict on the same data with a first byte of 0: with a known
// size of `output_size` (liblzma then takes an end marker only at that
// size), or else with an unknown size, ending at a marker within it.
bool liblzma_decode(std::uint32_t properties, std::vector<std::uint8_t> input,
                    std::uint32_t output_size, bool size_known, std::vector<std::uint8_t>& output,
                    size_t& produced) {
    lzma_options_lzma options{};
    options.lc = properties % 9;
    options.lp = properties / 9 % 5;
    options.pb = properties / 45;
    if (options.lc + options.lp > LZMA_LCLP_MAX) return false;
    options.dict_size = output_size < 4096 ? 4096 : output_size;
    options.ext_flags = LZMA_LZMA1EXT_ALLOW_EOPM;
    options.ext_size_low = size_known ? output_size : UINT32_MAX;
    options.ext_size_high = size_known ? 0 : UINT32_MAX;
    if (input.empty()) return false;
    input[0] = 0;
    const lzma_filter filters[] = {{LZMA_FILTER_LZMA1EXT, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
    output.assign(output_size, untouched);
    lzma_stream stream = LZMA_STREAM_INIT;
    if (lzma_raw_decoder(&stream, filters) != LZMA_OK) return false;
    stream.next_in = input.data();
    stream.avail_in = input.size();
    stream.next_out = output.data();
    stream.avail_out = output.size();
    const lzma_ret ret = lzma_code(&stream, LZMA_FINISH);
    produced = output.size() - stream.avail_out;
    lzma_end(&stream);
    return ret == LZMA_STREAM_END;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) return -1;
    const std::uint32_t properties = data[0] % 225;
    const std::uint32_t output_size = data[1] | data[2] << 8;
    const std::uint32_t smaller_size = output_size * data[3] / 256;
    const std::vector<std::uint8_t> input(data + 4, data + size);

    const Outcome full = decode(properties, input, output_size);

    if (!input.empty()) {
        std::vector<std::uint8_t> other_first(input);
        other_first[0] ^= 0xFF;
        const Outcome other = decode(properties, other_first, output_size);
        FUZZ_CHECK(other.ok == full.ok && other.output == full.output,
                   "the first range-coder byte changes nothing");
    }

    const Outcome cut = decode(properties, input, smaller_size);
    if (full.ok) {
        FUZZ_CHECK(cut.ok, "a smaller output size succeeds where the full size does");
    }
    if (cut.ok && full.ok) {
        FUZZ_CHECK(same_prefix(cut, full, smaller_size), "a smaller size decodes a prefix");
    }

    std::vector<std::uint8_t> reference;
    size_t produced = 0;
    if (liblzma_decode(properties, input, output_size, true, reference, produced) ||
        liblzma_decode(properties, input, output_size, false, reference, produced)) {
        std::vector<std::uint8_t> spare(input);
        spare.push_back(0x5A);
        const Outcome ours = decode(properties, spare, output_size);
        FUZZ_CHECK(ours.ok, "data that liblzma decodes decodes");
        FUZZ_CHECK(produced == 0 || std::memcmp(ours.output.data(), reference.data(), produced) == 0,
                   "the same bytes as liblzma");
        for (std::size_t i = produced; i < output_size; i++) {
            FUZZ_CHECK(ours.output[i] == untouched, "nothing written behind the end marker");
        }
    }
    return 0;
}
