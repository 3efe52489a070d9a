// korvane-image's command line: options, usage, and the exit status of a build.
#include <cerrno>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "image/tool/build_image.h"

#ifndef KORVANE_LOADER_DIR
#define KORVANE_LOADER_DIR "."
#endif
#ifndef KORVANE_MIPS_LD
#define KORVANE_MIPS_LD "mips-linux-gnu-ld"
#endif

namespace {

const char usage[] =
    "usage: korvane-image (--kernel KERNEL.bin | --stream KERNEL.lzma [--as-is]) -o IMAGE.elf\n"
    "                     [--raw IMAGE.bin] [--map IMAGE.map] [--loader-dir DIR]\n"
    "                     [--lc N] [--lp N] [--pb N] [--dict-size BYTES]\n"
    "\n"
    "  --kernel FILE     raw kernel linked at 0x80060000 (at most 24,772,608 bytes);\n"
    "                    compressed with liblzma's preset 6 with lc, lp, pb and the\n"
    "                    dictionary size set as below, into an LZMA-alone stream whose\n"
    "                    header holds the true size, with no end marker\n"
    "  --stream FILE     a ready LZMA-alone stream, checked by decoding it; a header\n"
    "                    with an unknown size gets the true size written into it\n"
    "  --as-is           with --stream: embed the bytes unchecked, as they are\n"
    "  -o FILE           the ELF image for the boot monitor\n"
    "  --raw FILE        also write the raw image (linked at 0x81800000)\n"
    "  --map FILE        also write the loader's symbols: ADDRESS SIZE KIND NAME\n"
    "  --loader-dir DIR  where loader.o and loader.ld are (default " KORVANE_LOADER_DIR ")\n"
    "  --lc N --lp N --pb N   literal context, literal position and position bits\n"
    "                    (default 1, 2, 2; lc + lp at most 4)\n"
    "  --dict-size BYTES dictionary size (default 8388608; suffixes K and M allowed)\n";

[[noreturn]] void bad_usage(const std::string& why) {
    std::cerr << "korvane-image: " << why << "\n" << usage;
    std::exit(2);
}

std::uint32_t parse_number(const std::string& option, const std::string& text) {
    char* end = nullptr;
    errno = 0;
    unsigned long long v = std::strtoull(text.c_str(), &end, 0);
    std::uint64_t scale = 1;
    if (end && *end == 'K') scale = 1024, end++;
    else if (end && *end == 'M') scale = 1024 * 1024, end++;
    if (text.empty() || text[0] == '-' || errno != 0 || *end != '\0' || v * scale > 0xFFFFFFFFull)
        bad_usage(option + ": not a number: " + text);
    return static_cast<std::uint32_t>(v * scale);
}

// The build that the arguments ask for; exits for --help and bad usage.
BuildRequest parse_arguments(int argc, char** argv) {
    std::string kernel_path, stream_path;
    bool as_is = false;
    BuildRequest request;
    request.link = {KORVANE_MIPS_LD, KORVANE_LOADER_DIR};

    std::vector<std::string> args(argv + 1, argv + argc);
    for (std::size_t i = 0; i < args.size(); i++) {
        const std::string& a = args[i];
        auto value = [&]() -> const std::string& {
            if (i + 1 >= args.size()) bad_usage(a + " needs a value");
            return args[++i];
        };
        if (a == "--help" || a == "-h") {
            std::cout << usage;
            std::exit(0);
        } else if (a == "--kernel") kernel_path = value();
        else if (a == "--stream") stream_path = value();
        else if (a == "--as-is") as_is = true;
        else if (a == "-o") request.output = value();
        else if (a == "--raw") request.raw_path = value();
        else if (a == "--map") request.map_path = value();
        else if (a == "--loader-dir") request.link.loader_dir = value();
        else if (a == "--lc") request.options.lc = parse_number(a, value());
        else if (a == "--lp") request.options.lp = parse_number(a, value());
        else if (a == "--pb") request.options.pb = parse_number(a, value());
        else if (a == "--dict-size") request.options.dict_size = parse_number(a, value());
        else bad_usage("unknown argument: " + a);
    }
    if (kernel_path.empty() == stream_path.empty()) bad_usage("give one of --kernel and --stream");
    if (request.output.empty()) bad_usage("-o is missing");
    if (as_is && stream_path.empty()) bad_usage("--as-is goes with --stream");
    try {
        kernel_stream::check_options(request.options);
    } catch (const kernel_stream::StreamError& e) {
        bad_usage(e.what());
    }
    if (!kernel_path.empty()) {
        request.input = BuildRequest::Input::kernel;
        request.input_path = kernel_path;
    } else {
        request.input = as_is ? BuildRequest::Input::stream_as_is : BuildRequest::Input::stream;
        request.input_path = stream_path;
    }
    return request;
}

}  // namespace

int main(int argc, char** argv) {
    const BuildRequest request = parse_arguments(argc, argv);
    try {
        build_image(request);
        return 0;
    } catch (const FileError& e) {
        std::cerr << "korvane-image: " << e.file << ": " << e.what() << "\n";
        return 1;
    }
}
