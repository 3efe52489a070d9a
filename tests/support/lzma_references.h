// The two reference decoders that the loader's decoder is compared with:
// the LZMA SDK's LzmaDec.c (built for the host with 32-bit probabilities,
// in korvane_lzma_sdk_host) and liblzma's raw LZMA1 decoder.  Both are
// given range-coded data without the 13-byte header.
//
// Where they part from the loader's rules:
//  - both refuse a first range-coder byte other than 0;
//  - both want the range coder finished (code 0) at an end-of-stream
//    marker, and liblzma with a known size also when the size is reached;
//  - the SDK decodes a symbol near the end of its input only after a trial
//    run shows that the symbol and the normalisation behind it have their
//    bytes, so when the input runs out it has dropped the last symbol that
//    was complete, and it sets its probabilities only once five bytes are
//    there and the output has room;
//  - liblzma takes lc + lp up to 4 only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace test_support {

enum class ReferenceEnd {
    size,         // the whole output produced
    marker,       // an end-of-stream marker, range coder finished
    needs_input,  // the input ran out
    data_error,   // anything else the decoder refused
    unsupported,  // properties the decoder does not take
};
const char* reference_end_name(ReferenceEnd end);

struct ReferenceResult {
    ReferenceEnd end = ReferenceEnd::unsupported;
    std::vector<std::uint8_t> output;  // the bytes written, from the first
    std::size_t consumed = 0;          // input bytes taken
    bool code_zero = false;            // the SDK: its range coder's code is 0 at the end
};

// LzmaDec_DecodeToDic in one call over the whole input, the output buffer
// of `output_size` bytes as its dictionary (no dictionary size of its own)
// and `workspace` (lzma_model::entries(lc, lp) entries) as its
// probabilities, which it leaves there.  On a data error the SDK does not
// say how far it got; the bytes written are found by running it twice.
ReferenceResult sdk_decode(unsigned lc, unsigned lp, unsigned pb, const std::uint8_t* input,
                           std::size_t input_size, std::uint32_t output_size,
                           std::uint32_t* workspace);

// liblzma's raw LZMA1 decoder (LZMA_FILTER_LZMA1EXT, end marker allowed)
// in one lzma_code call with LZMA_FINISH: with `output_size` as the known
// size, or with the size unknown and room for `output_size` bytes.
ReferenceResult liblzma_decode(unsigned lc, unsigned lp, unsigned pb, const std::uint8_t* input,
                               std::size_t input_size, std::uint32_t output_size,
                               bool size_known = true);

}  // namespace test_support
