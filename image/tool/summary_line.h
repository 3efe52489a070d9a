// The one line that korvane-image prints about an image it has built.
#pragma once

#include <cstdint>
#include <string>

// What a build produced, for the summary line.
struct BuiltImage {
    // 0 when not known: a stream embedded as is whose header states no
    // size the loader accepts.
    std::uint64_t kernel_size;
    std::uint32_t stream_size;
    std::uint32_t image_size;
    // The stream's properties byte, and LOADER_WORKSPACE_ADDR.
    std::uint8_t properties;
    std::uint32_t workspace_addr;
};

// The kernel, stream and image bytes and the end of the RAM that the boot
// needs, with no newline.
std::string summary_line(const std::string& output, const BuiltImage& image);
