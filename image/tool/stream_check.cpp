// The check of a ready stream: what the loader accepts, decoded in full
// with liblzma.
#include <lzma.h>

#include <algorithm>

#include "image/constants.h"
#include "image/tool/group_digits.h"
#include "image/tool/kernel_stream.h"
#include "image/tool/lzma1_coder.h"

namespace kernel_stream {
namespace {

// Held in 64 bits like the header's size, which may state far more than 32 bits can hold.
constexpr std::uint64_t kernel_max_size = KERNEL_MAX_SIZE;

std::string too_big(const std::string& what) {
    return what + "; the loader can place at most " + group_digits(kernel_max_size);
}

}  // namespace

std::vector<std::uint8_t> decode(const std::vector<std::uint8_t>& stream) {
    static const std::uint8_t xz_magic[6] = {0xFD, '7', 'z', 'X', 'Z', 0x00};
    // Common wrong files are recognised first, because their opening bytes would otherwise be
    // taken for an LZMA header and give a puzzling error. Each test checks the length before it
    // looks at the bytes.
    if (stream.size() >= 6 && std::equal(xz_magic, xz_magic + 6, stream.begin()))
        throw StreamError("an xz stream, not an LZMA-alone stream");
    if (stream.size() >= 2 && stream[0] == 0x1F && stream[1] == 0x8B)
        throw StreamError("a gzip stream, not an LZMA-alone stream");
    static const std::uint8_t elf_magic[4] = {0x7F, 'E', 'L', 'F'};
    if (stream.size() >= 4 && std::equal(elf_magic, elf_magic + 4, stream.begin()))
        throw StreamError("an ELF file, not an LZMA-alone stream");
    const Header h = read_header(stream);
    if (h.properties >= PROPERTIES_LIMIT)
        throw StreamError("properties byte " + std::to_string(h.properties) + " is not below 225");
    const bool known = h.size != UNKNOWN_SIZE;
    if (known && h.size == 0) throw StreamError("the header states a decoded size of 0");
    // A stated size that is too large is refused here, before any decoding.
    if (known && h.size > kernel_max_size)
        throw StreamError(too_big("the header states " + group_digits(h.size) + " decoded bytes"));

    Options o;
    // The byte is (pb * 5 + lp) * 9 + lc. For lc 1, lp 2, pb 2 it is 109: 109 % 9 = 1, 109 / 9 % 5
    // = 2 and 109 / 45 = 2.
    o.lc = h.properties % 9;
    o.lp = h.properties / 9 % 5;
    o.pb = h.properties / 45;
    // A valid byte can hold lc up to 8 and lp up to 4, so the sum can pass what liblzma takes.
    if (o.lc + o.lp > liblzma_lclp_max)
        throw StreamError("lc " + std::to_string(o.lc) + " + lp " + std::to_string(o.lp) +
                          " exceeds 4, which liblzma cannot decode to check it (--as-is embeds it unchecked)");
    // The loader's dictionary is the output itself: any distance back to
    // the kernel's first byte decodes, whatever the header says.
    const std::uint64_t limit = known ? h.size : kernel_max_size;
    // liblzma has a smallest dictionary of 4096 bytes, so a kernel of 1000 bytes is decoded with
    // 4096.
    o.dict_size = static_cast<std::uint32_t>(std::max<std::uint64_t>(limit, LZMA_DICT_SIZE_MIN));
    // With this flag a stream may end with an end marker even when its size is known.
    lzma_options_lzma opt = lzma1_options(o, h.size, LZMA_LZMA1EXT_ALLOW_EOPM);
    const lzma_filter filters[] = {{LZMA_FILTER_LZMA1EXT, &opt}, {LZMA_VLI_UNKNOWN, nullptr}};
    // Owned by an object so that each throw below still releases liblzma's memory.
    Lzma1Coder c;
    if (lzma_raw_decoder(&c.s, filters) != LZMA_OK) throw StreamError("liblzma refused the decoder options");

    // One byte of room past the limit shows an unknown-size stream that
    // decodes to too much.
    std::vector<std::uint8_t> out(std::min<std::uint64_t>(limit + (known ? 0 : 1), 1u << 20));
    // The raw decoder knows nothing of the header, so it starts at the data behind it.
    c.s.next_in = stream.data() + HEADER_SIZE;
    c.s.avail_in = stream.size() - HEADER_SIZE;
    c.s.next_out = out.data();
    c.s.avail_out = out.size();
    for (;;) {
        lzma_ret ret = lzma_code(&c.s, LZMA_FINISH);
        // Comes before the look at ret, so that too much output is reported as such even when the
        // stream ends in the same call.
        if (c.s.total_out > kernel_max_size)
            throw StreamError(too_big("decodes to more than " + group_digits(kernel_max_size) + " bytes"));
        if (ret == LZMA_STREAM_END) break;
        if (ret == LZMA_DATA_ERROR)
            throw StreamError("corrupt LZMA data after " + group_digits(c.s.total_out) + " decoded bytes");
        // liblzma gives this when it can make no more progress; as a full buffer is enlarged
        // below, what has run out is the input.
        if (ret == LZMA_BUF_ERROR)
            throw StreamError("the stream ends after " + group_digits(c.s.total_out) +
                              " decoded bytes, before " +
                              (known ? group_digits(h.size) + " (the header's size)" : std::string("its end marker")));
        if (ret != LZMA_OK) throw StreamError("liblzma cannot decode it (error " + std::to_string(ret) + ")");
        if (c.s.avail_out == 0) {
            std::size_t used = out.size();
            // Doubles up to one byte past the limit. A full buffer of that size does not get here,
            // because the size test above has already thrown.
            out.resize(std::min<std::uint64_t>(used * 2, kernel_max_size + 1));
            // resize may move the buffer, so the coder's pointer is set anew.
            c.s.next_out = out.data() + used;
            c.s.avail_out = out.size() - used;
        }
    }
    out.resize(c.s.total_out);
    // Reached by a stream of unknown size that holds nothing but its end marker.
    if (out.empty()) throw StreamError("the stream decodes to 0 bytes");
    return out;
}

// Takes its own copy, as the size field may be rewritten; a stream that states its size comes back
// unchanged.
std::vector<std::uint8_t> check(std::vector<std::uint8_t> stream) {
    const Header h = read_header(stream);
    const std::vector<std::uint8_t> kernel = decode(stream);
    // The size is stored in bytes 5 to 12, lowest byte first: 5,000,000 is 0x4C4B40 and is written
    // as 40 4B 4C and five zero bytes.
    if (h.size == UNKNOWN_SIZE)
        for (int i = 0; i < 8; i++) stream[5 + i] = static_cast<std::uint8_t>(std::uint64_t{kernel.size()} >> (8 * i));
    return stream;
}

}  // namespace kernel_stream
