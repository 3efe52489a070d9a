// The summary line of a built image: sizes, ratio, and the boot's RAM end.
#include "image/tool/summary_line.h"

#include <cstdio>

#include "image/tool/group_digits.h"
#include "image/tool/kernel_stream.h"
#include "loader/lzma_model.h"

namespace {

std::string hex(std::uint32_t value) {
    char s[16];
    std::snprintf(s, sizeof s, "0x%08X", value);
    return s;
}

}  // namespace

std::string summary_line(const std::string& output, const BuiltImage& image) {
    std::string line = output + ": kernel ";
    if (image.kernel_size != 0) {
        char ratio[32];
        std::snprintf(ratio, sizeof ratio, "%.1f%%", 100.0 * image.stream_size / image.kernel_size);
        line += group_digits(image.kernel_size) + " bytes, stream " + group_digits(image.stream_size) + " bytes (" +
                ratio + "), ";
    } else {
        line += "size not stated, stream " + group_digits(image.stream_size) + " bytes, ";
    }
    line += "image " + group_digits(image.image_size) + " bytes, boot RAM up to ";
    if (image.properties < kernel_stream::PROPERTIES_LIMIT) {
        const std::uint32_t lc = image.properties % 9, lp = image.properties / 9 % 5;
        // The workspace's entries are 32-bit words (image/layout.h).
        const std::uint32_t end =
            image.workspace_addr + lzma_model::entries(lc, lp) * static_cast<std::uint32_t>(sizeof(std::uint32_t));
        line += hex(end) + " (the decoder's workspace end)";
    } else {
        // The loader halts at the header step, before the workspace is used.
        line += hex(image.workspace_addr) + " (the stack top; properties byte " +
                std::to_string(image.properties) + " halts the loader)";
    }
    return line;
}
