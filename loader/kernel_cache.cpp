#include "loader/kernel_cache.h"

#include "image/layout.h"
#include "loader/cache.h"

void writeback_kernel_lines(std::uint32_t start, std::uint32_t size) {
    constexpr std::uint32_t line_mask = ~(layout::cache_line_size - 1);
    std::uint32_t line = start & line_mask;
    std::uint32_t last = (start + size - 1) & line_mask;
    // Each line: out of the data cache first, then out of the instruction
    // cache, so that instruction fetch sees the decoded bytes.  No sync: the
    // console output and the jump come next.
    for (;;) {
        cache::hit_writeback_inv_d(line);
        cache::hit_invalidate_i(line);
        if (line == last) {
            break;
        }
        line += layout::cache_line_size;
    }
}
