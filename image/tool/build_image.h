// The build of one loader image from a kernel or a ready stream, as the
// command line asks for it.
#pragma once

#include <cstdint>
#include <string>

#include "image/tool/kernel_stream.h"
#include "image/tool/loader_image.h"

struct BuildRequest {
    enum class Input { kernel, stream, stream_as_is };
    Input input = Input::kernel;
    std::string input_path;
    // The ELF image; the raw image and the map when not empty.
    std::string output, raw_path, map_path;
    LinkSetup link;
    kernel_stream::Options options;
};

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

// Checks that the outputs can be written and the loader is there, reads the
// input, compresses or checks it, checks the image's size, links the loader
// with the stream and writes every output, or none.  Throws FileError.
BuiltImage build_image(const BuildRequest& request);

// One line: the kernel, stream and image bytes and the end of the RAM that
// the boot needs, with no newline.
std::string summary_line(const std::string& output, const BuiltImage& image);
