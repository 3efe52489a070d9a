// The build of a loader image: checks first, then input, stream, link, and
// the outputs together.
#include "image/tool/build_image.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>

#include "image/constants.h"
#include "image/tool/group_digits.h"
#include "image/tool/input_file.h"
#include "image/tool/output_files.h"

namespace {

// An output that is the input file itself would be replaced by the image
// before anything could be checked against it.
void refuse_input_as_output(const std::string& input, const std::vector<std::string>& outputs) {
    struct stat in, out;
    if (stat(input.c_str(), &in) != 0) return;  // read_input reports it
    for (const auto& o : outputs)
        if (stat(o.c_str(), &out) == 0 && out.st_dev == in.st_dev && out.st_ino == in.st_ino)
            throw FileError(o, "the same file as the input " + input);
}

// A kernel that is still an ELF file would be decoded to 0x80060000 with
// its headers and entered at them.
void refuse_elf_kernel(const std::string& path, const std::vector<std::uint8_t>& kernel) {
    static const std::uint8_t elf_magic[4] = {0x7F, 'E', 'L', 'F'};
    if (kernel.size() >= 4 && std::equal(elf_magic, elf_magic + 4, kernel.begin()))
        throw FileError(path, "an ELF file, not a raw kernel: give the raw binary linked at 0x80060000 "
                              "(mips-linux-gnu-objcopy -O binary KERNEL.elf KERNEL.bin)");
}

// The stream that the loader will carry, from the input's bytes.
std::vector<std::uint8_t> make_stream(const BuildRequest& request, std::vector<std::uint8_t> data) {
    try {
        switch (request.input) {
        case BuildRequest::Input::kernel: return kernel_stream::compress(data, request.options, request.progress);
        case BuildRequest::Input::stream: return kernel_stream::check(std::move(data));
        case BuildRequest::Input::stream_as_is: return data;
        }
    } catch (const kernel_stream::StreamError& e) {
        throw FileError(request.input_path, e.what());
    }
    return data;
}

// The decoded size that the loader will take from the stream's header, or 0.
std::uint64_t stated_kernel_size(const std::vector<std::uint8_t>& stream) {
    if (stream.size() < kernel_stream::HEADER_SIZE) return 0;
    const std::uint64_t size = kernel_stream::read_header(stream).size;
    return size >= 1 && size <= KERNEL_MAX_SIZE ? size : 0;
}

std::string hex(std::uint32_t value) {
    char s[16];
    std::snprintf(s, sizeof s, "0x%08X", value);
    return s;
}

}  // namespace

BuiltImage build_image(const BuildRequest& request) {
    std::vector<std::string> outputs{request.output};
    if (!request.raw_path.empty()) outputs.push_back(request.raw_path);
    if (!request.map_path.empty()) outputs.push_back(request.map_path);
    refuse_input_as_output(request.input_path, outputs);
    for (const auto& o : outputs) OutputFiles::check(o);

    // Neither a kernel nor the stream that carries it can be larger than
    // the space below the relocated copy.
    const bool kernel = request.input == BuildRequest::Input::kernel;
    std::vector<std::uint8_t> data =
        read_input(request.input_path, KERNEL_MAX_SIZE,
                   kernel ? "the loader can place at most"
                          : "the image must end at or below the link address: a stream of at most");
    if (kernel) refuse_elf_kernel(request.input_path, data);
    const std::uint32_t code_size = loader_code_size(request.link);
    const std::uint64_t kernel_size = kernel ? data.size() : 0;

    const std::vector<std::uint8_t> stream = make_stream(request, std::move(data));
    const std::uint64_t image_size = std::uint64_t{code_size} + stream.size();
    if (image_size > IMAGE_MAX_SIZE)
        throw FileError(request.input_path,
                        "the image would be " + group_digits(image_size) + " bytes (" + group_digits(code_size) +
                            " of code and texts, " + group_digits(stream.size()) +
                            " of stream): its loaded copy must end at or below the link address " +
                            hex(LOADER_LINK_ADDR) + ", so an image is at most " + group_digits(IMAGE_MAX_SIZE) +
                            " bytes");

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

    std::uint32_t workspace_addr = 0;
    for (const auto& e : loader.map)
        if (e.kind == "constant" && e.name == "LOADER_WORKSPACE_ADDR") workspace_addr = e.address;
    return {kernel ? kernel_size : stated_kernel_size(stream), static_cast<std::uint32_t>(stream.size()),
            static_cast<std::uint32_t>(loader.raw.size()), stream[0], workspace_addr};
}
