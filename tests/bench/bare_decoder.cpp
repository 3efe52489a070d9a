// The LZMA SDK decoder alone on the board: the reference that the loader's
// boot is measured against.  One LzmaDec_DecodeToDic call decodes the whole
// LZMA-alone stream at `stream` into `output`, which is the dictionary; the
// program then halts with the outcome in registers:
//   v0  the SRes result        v1  the bytes decoded (dicPos)
//   a0  the ELzmaStatus        a1  the range-coded bytes consumed
#include <cstdint>

extern "C" {
#include <LzmaDec.h>
}

namespace {

constexpr unsigned header_size = LZMA_PROPS_SIZE + 8;

[[noreturn]] void halt_with(std::uint32_t result, std::uint32_t decoded, std::uint32_t status,
                            std::uint32_t consumed) {
    register std::uint32_t v0 asm("$2") = result;
    register std::uint32_t v1 asm("$3") = decoded;
    register std::uint32_t a0 asm("$4") = status;
    register std::uint32_t a1 asm("$5") = consumed;
    for (;;) {
        asm volatile("" : : "r"(v0), "r"(v1), "r"(a0), "r"(a1));
    }
}

}  // namespace

extern "C" [[noreturn]] void bare_decode(const Byte* stream, std::uint32_t length, Byte* output,
                                         CLzmaProb* probs) {
    CLzmaDec dec;
    LzmaDec_Construct(&dec);
    if (length < header_size || LzmaProps_Decode(&dec.prop, stream, LZMA_PROPS_SIZE) != SZ_OK) {
        halt_with(SZ_ERROR_UNSUPPORTED, 0, LZMA_STATUS_NOT_SPECIFIED, 0);
    }
    // Only the bytes produced so far bound a match distance, as in the loader.
    dec.prop.dicSize = 0xFFFFFFFF;
    dec.probs = probs;
    dec.dic = output;
    std::uint32_t size = stream[5] | stream[6] << 8 | stream[7] << 16 |
                         static_cast<std::uint32_t>(stream[8]) << 24;
    dec.dicBufSize = size;
    LzmaDec_Init(&dec);

    SizeT consumed = length - header_size;
    ELzmaStatus status = LZMA_STATUS_NOT_SPECIFIED;
    SRes result = LzmaDec_DecodeToDic(&dec, size, stream + header_size, &consumed, LZMA_FINISH_ANY,
                                      &status);
    halt_with(static_cast<std::uint32_t>(result), dec.dicPos, status, consumed);
}
