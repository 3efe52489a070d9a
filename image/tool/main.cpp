// korvane-image: builds the loader image that the boot monitor loads, from
// a raw kernel (compressed here) or a ready LZMA-alone stream.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "image/constants.h"
#include "image/tool/kernel_stream.h"
#include "image/tool/loader_image.h"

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

// A failure that concerns one file; main reports it once the outputs
// written so far have been removed.
struct Failure {
    std::string file, problem;
};

[[noreturn]] void fail(const std::string& file, const std::string& problem) {
    throw Failure{file, problem};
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

// A whole input file of at most `limit` bytes, or the reason it cannot be
// had.  A larger file is refused before it is read.
std::vector<std::uint8_t> read_input(const std::string& path, std::uint64_t limit,
                                     const char* what) {
    auto too_large = [&](std::uint64_t size, const char* exact) {
        fail(path, kernel_stream::group_digits(size) + exact + " bytes; " + what + " " +
                       kernel_stream::group_digits(limit));
    };
    int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0) fail(path, std::strerror(errno));
    struct stat st;
    if (fstat(fd, &st) != 0) fail(path, std::strerror(errno));
    if (S_ISDIR(st.st_mode)) fail(path, "a directory, not a file");
    if (S_ISREG(st.st_mode) && static_cast<std::uint64_t>(st.st_size) > limit) too_large(st.st_size, "");
    std::vector<std::uint8_t> data;
    std::uint8_t buffer[1 << 16];
    for (;;) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) fail(path, std::strerror(errno));
        if (n == 0) break;
        data.insert(data.end(), buffer, buffer + n);
        if (data.size() > limit) too_large(data.size(), " or more");
    }
    close(fd);
    if (data.empty()) fail(path, "empty file");
    return data;
}

// Outputs go to a temporary name beside the target and are renamed into
// place once everything has been written; a failure removes them.
class Outputs {
public:
    ~Outputs() {
        for (const auto& o : pending_) unlink(o.temp.c_str());
    }
    void write(const std::string& path, const void* data, std::size_t size) {
        std::string templ = path + ".tmp.XXXXXX";
        std::vector<char> name(templ.begin(), templ.end());
        name.push_back('\0');
        int fd = mkstemp(name.data());
        if (fd < 0) fail(path, std::string("cannot create a file beside it: ") + std::strerror(errno));
        pending_.push_back({name.data(), path});
        const auto* p = static_cast<const std::uint8_t*>(data);
        while (size > 0) {
            ssize_t n = ::write(fd, p, size);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) fail(path, std::string("write: ") + std::strerror(errno));
            p += n;
            size -= static_cast<std::size_t>(n);
        }
        fchmod(fd, 0644);
        if (close(fd) != 0) fail(path, std::string("close: ") + std::strerror(errno));
    }
    void commit() {
        for (const auto& o : pending_)
            if (rename(o.temp.c_str(), o.path.c_str()) != 0) fail(o.path, std::strerror(errno));
        pending_.clear();
    }

private:
    struct Pending {
        std::string temp, path;
    };
    std::vector<Pending> pending_;
};

int run(int argc, char** argv) {
    std::string kernel_path, stream_path, output, raw_path, map_path;
    bool as_is = false;
    LinkSetup setup{KORVANE_MIPS_LD, KORVANE_LOADER_DIR};
    kernel_stream::Options options;

    std::vector<std::string> args(argv + 1, argv + argc);
    for (std::size_t i = 0; i < args.size(); i++) {
        const std::string& a = args[i];
        auto value = [&]() -> const std::string& {
            if (i + 1 >= args.size()) bad_usage(a + " needs a value");
            return args[++i];
        };
        if (a == "--help" || a == "-h") {
            std::cout << usage;
            return 0;
        } else if (a == "--kernel") kernel_path = value();
        else if (a == "--stream") stream_path = value();
        else if (a == "--as-is") as_is = true;
        else if (a == "-o") output = value();
        else if (a == "--raw") raw_path = value();
        else if (a == "--map") map_path = value();
        else if (a == "--loader-dir") setup.loader_dir = value();
        else if (a == "--lc") options.lc = parse_number(a, value());
        else if (a == "--lp") options.lp = parse_number(a, value());
        else if (a == "--pb") options.pb = parse_number(a, value());
        else if (a == "--dict-size") options.dict_size = parse_number(a, value());
        else bad_usage("unknown argument: " + a);
    }
    if (kernel_path.empty() == stream_path.empty()) bad_usage("give one of --kernel and --stream");
    if (output.empty()) bad_usage("-o is missing");
    if (as_is && stream_path.empty()) bad_usage("--as-is goes with --stream");
    try {
        kernel_stream::check_options(options);
    } catch (const kernel_stream::StreamError& e) {
        bad_usage(e.what());
    }

    Outputs files;
    std::vector<std::uint8_t> stream;
    const std::string& input = kernel_path.empty() ? stream_path : kernel_path;
    try {
        // Neither a kernel nor the stream that carries it can be larger
        // than the space below the relocated copy.
        std::vector<std::uint8_t> data =
            read_input(input, KERNEL_MAX_SIZE,
                       kernel_path.empty() ? "the image must end below the link address: a stream of at most"
                                           : "the loader can place at most");
        if (!kernel_path.empty()) stream = kernel_stream::compress(data, options);
        else if (as_is) stream = std::move(data);
        else stream = kernel_stream::check(std::move(data));
    } catch (const kernel_stream::StreamError& e) {
        fail(input, e.what());
    }

    try {
        const LinkedLoader loader = link_loader(setup, stream);
        const std::vector<std::uint8_t> elf = wrap_image(loader.raw);
        files.write(output, elf.data(), elf.size());
        if (!raw_path.empty()) files.write(raw_path, loader.raw.data(), loader.raw.size());
        if (!map_path.empty()) {
            const std::string map = format_map(loader.map);
            files.write(map_path, map.data(), map.size());
        }
        files.commit();
    } catch (const FileError& e) {
        fail(e.file, e.what());
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (const Failure& f) {
        std::cerr << "korvane-image: " << f.file << ": " << f.problem << "\n";
        return 1;
    }
}
