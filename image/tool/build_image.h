// The build of one loader image from a kernel or a ready stream, as the
// command line asks for it.
#pragma once

#include <cstdint>
#include <string>

#include "image/tool/kernel_stream.h"
#include "image/tool/loader_image.h"
#include "image/tool/summary_line.h"

struct BuildRequest {
    enum class Input { kernel, stream, stream_as_is };
    Input input = Input::kernel;
    std::string input_path;
    // The ELF image; the raw image and the map when not empty.
    std::string output, raw_path, map_path;
    LinkSetup link;
    kernel_stream::Options options;
    // Told how far the compression is, when set.
    kernel_stream::Progress progress;
};

// Checks that the outputs can be written and the loader is there, reads the
// input, compresses or checks it, checks the image's size, links the loader
// with the stream and writes every output, or none.  Throws FileError.
BuiltImage build_image(const BuildRequest& request);
