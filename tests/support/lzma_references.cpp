/*
 * Runs raw LZMA data through two independent decoders and reports both outcomes in the same
 * ReferenceResult, so that callers can compare them. The SDK path sets up a decoder structure by
 * hand around buffers it is lent, and after an error decodes a second time to find the bytes
 * written. The liblzma path builds a raw filter chain and makes one decoding call. Both then map
 * the library's codes to ReferenceEnd, where the order of the tests decides cases that fit more
 * than one.
 */
#include "tests/support/lzma_references.h"

#include <lzma.h>

extern "C" {
#include <LzmaDec.h>
}

// The caller's 32-bit workspace becomes the SDK's probability array without conversion, so the
// element sizes must agree.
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

namespace {

struct SdkRun {
    SRes res;
    ELzmaStatus status;
    SizeT consumed;
    SizeT dic_pos;
    bool code_zero;
};

SdkRun run_sdk(unsigned lc, unsigned lp, unsigned pb, const std::uint8_t* input,
               std::size_t input_size, std::uint8_t* output, std::uint32_t output_size,
               std::uint32_t* workspace) {
    CLzmaDec dec{};
    LzmaDec_Construct(&dec);
    // The fields are set directly instead of through the SDK's allocating calls, so both arrays
    // stay the caller's and nothing needs freeing.
    dec.prop.lc = lc;
    dec.prop.lp = lp;
    dec.prop.pb = pb;
    // No window: any distance up to the bytes produced.
    dec.prop.dicSize = 0xFFFFFFFF;
    dec.probs = workspace;
    // The second term doubles with each step of lc + lp: lc 3 with lp 0 gives 1846 + 6144 = 7990
    // entries.
    dec.numProbs = 1846 + (768u << (lc + lp));
    dec.dic = output;
    dec.dicBufSize = output_size;
    LzmaDec_Init(&dec);
    SdkRun run{};
    run.consumed = input_size;
    run.status = LZMA_STATUS_NOT_SPECIFIED;
    // LZMA_FINISH_ANY lets decoding stop at the output limit without the stream having to end
    // there.
    run.res = LzmaDec_DecodeToDic(&dec, output_size, input, &run.consumed, LZMA_FINISH_ANY,
                                  &run.status);
    run.dic_pos = dec.dicPos;
    run.code_zero = dec.code == 0;
    return run;
}

}  // namespace

ReferenceResult sdk_decode(unsigned lc, unsigned lp, unsigned pb, const std::uint8_t* input,
                           std::size_t input_size, std::uint32_t output_size,
                           std::uint32_t* workspace) {
    ReferenceResult result;
    // One byte more than the output, so that an empty one has an address.
    std::vector<std::uint8_t> first(output_size + std::size_t{1}, 0xA5);
    const SdkRun run = run_sdk(lc, lp, pb, input, input_size, first.data(), output_size, workspace);
    result.consumed = run.consumed;
    result.code_zero = run.code_zero;
    std::size_t produced = run.dic_pos;
    if (run.res != SZ_OK) {
        // On a refused distance the SDK returns before it records its
        // position: the bytes it wrote are those that a second run into a
        // differently filled buffer writes alike.
        std::vector<std::uint8_t> second(output_size + std::size_t{1}, 0x5A);
        run_sdk(lc, lp, pb, input, input_size, second.data(), output_size, workspace);
        // The two fills differ, so the first byte neither run wrote ends the count: with three
        // bytes written, indexes 0 to 2 agree and index 3 does not.
        produced = 0;
        while (produced < output_size && first[produced] == second[produced]) produced++;
    }
    result.output.assign(first.begin(), first.begin() + produced);
    if (run.res != SZ_OK) {
        result.end = ReferenceEnd::data_error;
    } else if (run.status == LZMA_STATUS_FINISHED_WITH_MARK) {
        result.end = ReferenceEnd::marker;
    } else if (run.status == LZMA_STATUS_NEEDS_MORE_INPUT) {
        // Tested before the output count, so a full output with a request for more input lands
        // here.
        result.end = ReferenceEnd::needs_input;
    } else if (run.dic_pos == output_size) {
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
    // Both halves all ones tell liblzma that the size is unknown.
    options.ext_size_low = size_known ? output_size : UINT32_MAX;
    options.ext_size_high = size_known ? 0 : UINT32_MAX;
    const lzma_filter filters[] = {{LZMA_FILTER_LZMA1EXT, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
    lzma_stream stream = LZMA_STREAM_INIT;
    // The defaults go back here: unsupported, with no output.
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
            // With a known size, a marker behind a full output is reported as size too.
            result.end = result.output.size() == output_size && size_known ? ReferenceEnd::size
                                                                           : ReferenceEnd::marker;
            break;
        case LZMA_OK:
        case LZMA_BUF_ERROR:
            // Exhausted input takes precedence over a full output; a full output counts as size
            // only while input is left.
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
