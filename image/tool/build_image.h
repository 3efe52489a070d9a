// The build of one loader image from a kernel or a ready stream, as the
// command line asks for it.
#pragma once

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

// Reads the input, compresses or checks it, links the loader with the
// stream and writes every output, or none.  Throws FileError.
void build_image(const BuildRequest& request);
