// Compression of a raw kernel into the stream the loader decodes: the true
// size in the header, no end marker.
#include <lzma.h>

#include <algorithm>

#include "image/constants.h"
#include "image/tool/group_digits.h"
#include "image/tool/kernel_stream.h"
#include "image/tool/lzma1_coder.h"

namespace kernel_stream {

std::optional<OptionProblem> option_problem(const Options& o) {
    using Field = OptionProblem::Field;
    // Each value is tested alone before the sum, because the command line lets through any 32-bit
    // number: 0xFFFFFFFF + 2 would wrap around to 1 and pass.
    if (o.lc > liblzma_lclp_max || o.lp > liblzma_lclp_max || o.lc + o.lp > liblzma_lclp_max)
        return OptionProblem{Field::lc_lp, "lc " + std::to_string(o.lc) + " + lp " + std::to_string(o.lp) +
                                               " exceeds " + std::to_string(liblzma_lclp_max) +
                                               ", the most that liblzma codes"};
    if (o.pb > LZMA_PB_MAX)
        return OptionProblem{Field::pb, "pb " + std::to_string(o.pb) + " exceeds " + std::to_string(LZMA_PB_MAX)};
    // The range is 4096 bytes to 1536 MiB, which is 1,610,612,736 bytes, both ends included.
    if (o.dict_size < LZMA_DICT_SIZE_MIN || o.dict_size > (1536u << 20))
        return OptionProblem{Field::dict_size, "dictionary size " + group_digits(o.dict_size) + " lies outside " +
                                                   group_digits(LZMA_DICT_SIZE_MIN) + " to " +
                                                   group_digits(1536u << 20)};
    return std::nullopt;
}

void check_options(const Options& o) {
    // The throwing form of the same test, so that compress() holds to the rules even when its
    // caller has not asked option_problem.
    if (const auto problem = option_problem(o)) throw StreamError(problem->text);
}

std::vector<std::uint8_t> compress(const std::vector<std::uint8_t>& kernel, const Options& options,
                                   const Progress& progress) {
    check_options(options);
    // Also keeps a total of 0 away from the progress function, which divides by it.
    if (kernel.empty()) throw StreamError("empty file");
    if (kernel.size() > KERNEL_MAX_SIZE)
        throw StreamError(group_digits(kernel.size()) + " bytes; the loader can place at most " +
                          group_digits(KERNEL_MAX_SIZE));

    // ext_flags 0: the size goes in the header and no end marker is written.
    lzma_options_lzma opt = lzma1_options(options, kernel.size(), 0);
    const lzma_filter filters[] = {{LZMA_FILTER_LZMA1EXT, &opt}, {LZMA_VLI_UNKNOWN, nullptr}};
    Lzma1Coder c;
    if (lzma_raw_encoder(&c.s, filters) != LZMA_OK) throw StreamError("liblzma refused the encoder options");

    const auto header = make_header(options, kernel.size());
    std::vector<std::uint8_t> out(header.begin(), header.end());
    // Room for data that does not compress: a kernel of 16,000,000 bytes gets 1,000,000 + 4096
    // bytes on top, besides the header. The header is already in place, as the raw encoder writes
    // none.
    out.resize(HEADER_SIZE + kernel.size() + kernel.size() / 16 + 4096);
    c.s.next_out = out.data() + HEADER_SIZE;
    c.s.avail_out = out.size() - HEADER_SIZE;
    // The input goes in a piece at a time so that progress can be told;
    // the encoder's output does not depend on the pieces.
    constexpr std::size_t piece = 1u << 20;
    std::size_t given = 0;
    for (;;) {
        // A new piece is handed over only when the last one is used up, since next_in would
        // otherwise skip what is left of it.
        if (c.s.avail_in == 0 && given < kernel.size()) {
            c.s.next_in = kernel.data() + given;
            c.s.avail_in = std::min(piece, kernel.size() - given);
            given += c.s.avail_in;
            // total_in counts the bytes already taken in, without the new piece. The first report
            // is therefore 0, and the reports in this loop stay below the total.
            if (progress) progress(c.s.total_in, kernel.size());
        }
        // LZMA_FINISH starts with the last piece and then stays, because `given` no longer
        // changes; liblzma allows no new input after it.
        lzma_ret ret = lzma_code(&c.s, given < kernel.size() ? LZMA_RUN : LZMA_FINISH);
        if (ret == LZMA_STREAM_END) break;
        if (ret != LZMA_OK) throw StreamError("liblzma failed to compress (error " + std::to_string(ret) + ")");
        // The encoder may still hold output when the buffer is full, so it gets more room and is
        // called again.
        if (c.s.avail_out == 0) {
            std::size_t used = out.size();
            out.resize(used * 2);
            c.s.next_out = out.data() + used;
            c.s.avail_out = out.size() - used;
        }
    }
    // The one report with both numbers equal, on which terminal_progress clears its line.
    if (progress) progress(kernel.size(), kernel.size());
    // total_out counts only the encoder's bytes, so the header's length is added before the spare
    // room is cut off.
    out.resize(HEADER_SIZE + c.s.total_out);
    return out;
}

}  // namespace kernel_stream
