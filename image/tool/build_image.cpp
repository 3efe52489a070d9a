// The build of a loader image: input, stream, link, and the outputs together.
#include "image/tool/build_image.h"

#include "image/constants.h"
#include "image/tool/input_file.h"
#include "image/tool/output_files.h"

namespace {

// The stream that the loader will carry, from the request's input.
std::vector<std::uint8_t> make_stream(const BuildRequest& request) {
    // Neither a kernel nor the stream that carries it can be larger than
    // the space below the relocated copy.
    const bool kernel = request.input == BuildRequest::Input::kernel;
    std::vector<std::uint8_t> data =
        read_input(request.input_path, KERNEL_MAX_SIZE,
                   kernel ? "the loader can place at most"
                          : "the image must end below the link address: a stream of at most");
    try {
        switch (request.input) {
        case BuildRequest::Input::kernel: return kernel_stream::compress(data, request.options);
        case BuildRequest::Input::stream: return kernel_stream::check(std::move(data));
        case BuildRequest::Input::stream_as_is: return data;
        }
    } catch (const kernel_stream::StreamError& e) {
        throw FileError(request.input_path, e.what());
    }
    return data;
}

}  // namespace

void build_image(const BuildRequest& request) {
    const std::vector<std::uint8_t> stream = make_stream(request);
    const LinkedLoader loader = link_loader(request.link, stream);
    const std::vector<std::uint8_t> elf = wrap_image(loader.raw);

    OutputFiles files;
    files.write(request.output, elf.data(), elf.size());
    if (!request.raw_path.empty()) files.write(request.raw_path, loader.raw.data(), loader.raw.size());
    if (!request.map_path.empty()) {
        const std::string map = format_map(loader.map);
        files.write(request.map_path, map.data(), map.size());
    }
    files.commit();
}
