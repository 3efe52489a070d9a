#include "tests/support/lzma_references.h"

#include <lzma.h>

extern "C" {
#include <LzmaDec.h>
}

static_assert(sizeof(CLzmaProb) == 4, "the SDK decoder built with 32-bit probabilities");

namespace test_support {

const char* reference_end_name(ReferenceEnd end) {
    switch (end) {
        case ReferenceEnd::size: return "size";
        case ReferenceEnd::marker: return "marker";
        case ReferenceEnd::needs_input: return "needs input";
        case ReferenceEnd::data_error: return "data error";
        case ReferenceEnd::unsupported: return "unsupported";
    }
    return "?";
}

ReferenceResult sdk_decode(unsigned lc, unsigned lp, unsigned pb, const std::uint8_t* input,
                           std::size_t input_size, std::uint32_t output_size,
                           std::uint32_t* workspace) {
    ReferenceResult result;
    // The output's first byte stands in for an empty one: the SDK takes
    // the address and never writes there with a limit of 0.
    result.output.resize(output_size == 0 ? 1 : output_size);
    CLzmaDec dec{};
    LzmaDec_Construct(&dec);
    dec.prop.lc = lc;
    dec.prop.lp = lp;
    dec.prop.pb = pb;
    // No window: any distance up to the bytes produced.
    dec.prop.dicSize = 0xFFFFFFFF;
    dec.probs = workspace;
    dec.numProbs = 1846 + (768u << (lc + lp));
    dec.dic = result.output.data();
    dec.dicBufSize = output_size;
    LzmaDec_Init(&dec);

    SizeT consumed = input_size;
    ELzmaStatus status = LZMA_STATUS_NOT_SPECIFIED;
    const SRes res = LzmaDec_DecodeToDic(&dec, output_size, input, &consumed, LZMA_FINISH_ANY,
                                         &status);
    result.consumed = consumed;
    result.code_zero = dec.code == 0;
    result.output.resize(dec.dicPos);
    if (res != SZ_OK) {
        result.end = ReferenceEnd::data_error;
    } else if (status == LZMA_STATUS_FINISHED_WITH_MARK) {
        result.end = ReferenceEnd::marker;
    } else if (status == LZMA_STATUS_NEEDS_MORE_INPUT) {
        result.end = ReferenceEnd::needs_input;
    } else if (dec.dicPos == output_size) {
        result.end = ReferenceEnd::size;
    } else {
        result.end = ReferenceEnd::data_error;
    }
    return result;
}

ReferenceResult liblzma_decode(unsigned lc, unsigned lp, unsigned pb, const std::uint8_t* input,
                               std::size_t input_size, std::uint32_t output_size,
                               bool size_known) {
    ReferenceResult result;
    lzma_options_lzma options{};
    options.lc = lc;
    options.lp = lp;
    options.pb = pb;
    // The window must hold every distance the output can have.
    options.dict_size = output_size < LZMA_DICT_SIZE_MIN ? LZMA_DICT_SIZE_MIN : output_size;
    options.ext_flags = LZMA_LZMA1EXT_ALLOW_EOPM;
    options.ext_size_low = size_known ? output_size : UINT32_MAX;
    options.ext_size_high = size_known ? 0 : UINT32_MAX;
    const lzma_filter filters[] = {{LZMA_FILTER_LZMA1EXT, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
    lzma_stream stream = LZMA_STREAM_INIT;
    if (lzma_raw_decoder(&stream, filters) != LZMA_OK) return result;
    result.output.resize(output_size);
    stream.next_in = input;
    stream.avail_in = input_size;
    stream.next_out = result.output.data();
    stream.avail_out = output_size;
    const lzma_ret ret = lzma_code(&stream, LZMA_FINISH);
    const bool input_left = stream.avail_in != 0;
    result.consumed = input_size - stream.avail_in;
    result.output.resize(output_size - stream.avail_out);
    lzma_end(&stream);
    switch (ret) {
        case LZMA_STREAM_END:
            result.end = result.output.size() == output_size && size_known ? ReferenceEnd::size
                                                                           : ReferenceEnd::marker;
            break;
        case LZMA_OK:
        case LZMA_BUF_ERROR:
            result.end = !input_left                             ? ReferenceEnd::needs_input
                         : result.output.size() == output_size ? ReferenceEnd::size
                                                               : ReferenceEnd::data_error;
            break;
        case LZMA_OPTIONS_ERROR:
            result.end = ReferenceEnd::unsupported;
            break;
        default:
            result.end = ReferenceEnd::data_error;
            break;
    }
    return result;
}

}  // namespace test_support
