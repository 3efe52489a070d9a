// The LZMA SDK's decoder driven through its dictionary interface, with the
// kernel output region as the dictionary and the loader's own workspace.
//
// The SDK decoder is stricter than the loader in two places, and both are
// met here through its public state (LzmaDec.h):
//  - it refuses a stream whose first range-coder byte is not 0; the loader
//    gives that byte no meaning, so the range coder is started here from
//    bytes 1..4 and the decoder is told it needs no flush;
//  - after an end-of-stream marker it reports a data error unless the range
//    coder's code is 0; the loader takes the marker as the end, so a
//    finished decoder (remainLen at the SDK's "finished" value) is success.
#include "loader/kernel_decode.h"

extern "C" {
#include <LzmaDec.h>
}

namespace {

// LzmaDec.c's kMatchSpecLenStart: remainLen holds it once the marker is read.
constexpr unsigned decoder_finished = 2 + 8 + 8 + 256;
constexpr std::uint32_t probability_half = 1024;
constexpr std::uint32_t range_coder_init_size = 5;

static_assert(sizeof(CLzmaProb) == 4, "the workspace holds 32-bit entries");

}  // namespace

bool lzma_decode(const DecoderProps& props, const std::uint8_t* input, std::uint32_t input_size,
                 std::uint8_t* output, std::uint32_t output_size) {
    CLzmaDec dec;
    dec.prop.lc = props.lc;
    dec.prop.lp = props.lp;
    dec.prop.pb = props.pb;
    // The output is the whole dictionary: only the bytes produced so far
    // bound a distance, never the header's dictionary size.
    dec.prop.dicSize = 0xFFFFFFFF;
    dec.probs = reinterpret_cast<CLzmaProb*>(props.probs);
    dec.dic = output;
    dec.dicBufSize = output_size;
    LzmaDec_Init(&dec);

    // The models start at one half before any input is looked at, also when
    // there is too little input to start the range coder.
    std::uint32_t entries = workspace_entries(props.lc, props.lp);
    for (std::uint32_t i = 0; i < entries; i++) {
        props.probs[i] = probability_half;
    }
    dec.reps[0] = dec.reps[1] = dec.reps[2] = dec.reps[3] = 1;
    dec.state = 0;
    dec.needInitState = 0;

    if (input_size < range_coder_init_size) {
        return false;
    }
    // The first byte is skipped untested.
    dec.code = static_cast<UInt32>(input[1]) << 24 | static_cast<UInt32>(input[2]) << 16 |
               static_cast<UInt32>(input[3]) << 8 | input[4];
    dec.range = 0xFFFFFFFF;
    dec.needFlush = 0;

    SizeT consumed = input_size - range_coder_init_size;
    ELzmaStatus status;
    SRes result = LzmaDec_DecodeToDic(&dec, output_size, input + range_coder_init_size, &consumed,
                                      LZMA_FINISH_ANY, &status);
    if (dec.remainLen == decoder_finished) {
        return true;
    }
    // Anything short of the full size means the input ran out.
    return result == SZ_OK && dec.dicPos == output_size;
}
