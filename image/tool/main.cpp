// korvane-image's command line: options, usage, and the exit status of a build.
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "image/tool/build_image.h"

#ifndef KORVANE_VERSION
// Has to be a string literal, as --version joins it to the literals around it.
#define KORVANE_VERSION "0"
#endif
// Where loader.o and loader.ld are, relative to the folder of the executable:
// the same in the build tree and in an installed tree.
#ifndef KORVANE_LOADER_DIR_FROM_TOOL
#define KORVANE_LOADER_DIR_FROM_TOOL "../lib/korvane"
#endif
#ifndef KORVANE_MIPS_LD
// A bare name is enough, since run_program searches PATH for it.
#define KORVANE_MIPS_LD "mips-linux-gnu-ld"
#endif

namespace {

// Exit statuses.
constexpr int exit_built = 0;
constexpr int exit_failed = 1;
// Kept apart from exit_failed so that a script can tell a wrong command line from a failed build.
constexpr int exit_bad_usage = 64;

// LOADER_DIR in this text is a placeholder that --help replaces at its first occurrence, so the
// word must not appear earlier. The limits are written out by hand and have to follow the
// constants: 0x81800000 - 0x80060000 = 0x17A0000 = 24,772,608.
const char usage[] =
    "usage: korvane-image (--kernel KERNEL.bin | --stream KERNEL.lzma [--as-is]) -o IMAGE.elf\n"
    "                     [--raw IMAGE.bin] [--map IMAGE.map] [--loader-dir DIR] [-q]\n"
    "                     [--lc N] [--lp N] [--pb N] [--dict-size BYTES]\n"
    "       korvane-image --help | --version\n"
    "\n"
    "Builds the loader image that the boot monitor loads at 0x80060000: the loader\n"
    "linked at 0x81800000 with the kernel's LZMA stream behind its code and texts.\n"
    "\n"
    "  --kernel FILE     raw kernel linked at 0x80060000 (the raw binary, not an ELF\n"
    "                    file: mips-linux-gnu-objcopy -O binary); compressed with\n"
    "                    liblzma's preset 6 with lc, lp, pb and the dictionary size\n"
    "                    set as below, into an LZMA-alone stream whose header holds\n"
    "                    the true size, with no end marker\n"
    "  --stream FILE     a ready LZMA-alone stream, checked by decoding it; a header\n"
    "                    with an unknown size gets the true size written into it\n"
    "  --as-is           with --stream: embed the bytes unchecked, as they are\n"
    "  -o FILE           the ELF image for the boot monitor\n"
    "  --raw FILE        also write the raw image (linked at 0x81800000)\n"
    "  --map FILE        also write the loader's symbols: ADDRESS SIZE KIND NAME\n"
    "  --loader-dir DIR  where loader.o and loader.ld are (default: " KORVANE_LOADER_DIR_FROM_TOOL "\n"
    "                    from the folder of this program, here\n"
    "                    LOADER_DIR)\n"
    "  --lc N --lp N --pb N   literal context, literal position and position bits\n"
    "                    (default 1, 2, 2; lc + lp at most 4)\n"
    "  --dict-size BYTES dictionary size (default 8388608; suffixes K and M allowed)\n"
    "  -q, --quiet       no summary line, no progress\n"
    "  --help            this text\n"
    "  --version         the version\n"
    "\n"
    "Options that take a value accept --opt=VALUE as well as --opt VALUE.\n"
    "\n"
    "Limits (nothing may reach into the relocated copy at the link address\n"
    "0x81800000):\n"
    "  kernel at most 24,772,608 bytes: decoded at 0x80060000, it ends at or below\n"
    "         0x81800000\n"
    "  image  at most 24,772,608 bytes of code, texts and stream: its loaded copy at\n"
    "         0x80060000 ends at or below 0x81800000\n"
    "An incompressible kernel near its limit breaks the image's; it is refused\n"
    "before linking.\n"
    "\n"
    "Once the image is built, one line on stdout: the kernel and stream bytes and\n"
    "their ratio, the image bytes, and the end of the RAM that the boot needs.\n"
    "While a kernel is compressed, its progress on stderr if that is a terminal.\n"
    "Outputs appear all together or not at all.\n"
    "\n"
    "Exit status: 0 built, 1 an input or build error, 64 bad usage.\n";

// Ends the process without unwinding the callers' locals, so it belongs to argument parsing,
// before any output or temporary folder exists.
[[noreturn]] void bad_usage(const std::string& subject, const std::string& reason) {
    std::cerr << "korvane-image: " << subject << ": " << reason << "\n"
              << "Try 'korvane-image --help' for more information.\n";
    std::exit(exit_bad_usage);
}

std::uint32_t parse_number(const std::string& option, const std::string& text) {
    char* end = nullptr;
    // strtoull sets errno on overflow but does not clear it on success, so an old value would look
    // like a failure.
    errno = 0;
    // Base 0 takes the prefixes of C: 0x800000 is hexadecimal, and a leading 0 means octal, so 010
    // is 8.
    unsigned long long v = std::strtoull(text.c_str(), &end, 0);
    std::uint64_t scale = 1;
    // One capital K or M may follow the digits: 8M gives 8 * 1048576 = 8388608. Any character
    // after it makes the number invalid.
    if (end && *end == 'K') scale = 1024, end++;
    else if (end && *end == 'M') scale = 1024 * 1024, end++;
    // The minus sign is refused by hand, because strtoull would accept it and wrap the value
    // around. The result has to fit 32 bits: 4095M passes, while 4096M is one more than the
    // largest value.
    if (text.empty() || text[0] == '-' || errno != 0 || *end != '\0' || v * scale > 0xFFFFFFFFull)
        bad_usage(option, "not a number: " + text);
    return static_cast<std::uint32_t>(v * scale);
}

// The loader that comes with this program: beside it in the build tree and
// in an installed tree alike.
std::string default_loader_dir() {
    std::error_code error;
    // The link leads to the executable itself, so the loader is found however the program was
    // called, by PATH or through a symbolic link. The error_code form reports failure without
    // throwing.
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return KORVANE_LOADER_DIR_FROM_TOOL;  // relative to the working folder, as a last resort
    // For /opt/k/bin/korvane-image and the default relative folder this gives /opt/k/lib/korvane.
    return (self.parent_path() / KORVANE_LOADER_DIR_FROM_TOOL).lexically_normal().string();
}

// The build that the arguments ask for, and whether to print the summary;
// exits for --help, --version and bad usage.
BuildRequest parse_arguments(int argc, char** argv, bool& quiet) {
    // The paths wait here until all arguments are read, because --as-is may come after --stream
    // and changes the kind of input.
    std::string kernel_path, stream_path;
    std::optional<std::string> loader_dir;
    bool as_is = false;
    bool lc_given = false, lp_given = false;
    BuildRequest request;

    std::vector<std::string> args(argv + 1, argv + argc);
    for (std::size_t i = 0; i < args.size(); i++) {
        std::string a = args[i];
        std::optional<std::string> inline_value;
        // Only long options are split, and at the first '=': --map=a=b gives the option --map and
        // the value a=b. An argument such as -o=x stays whole and is refused as unknown.
        if (a.rfind("--", 0) == 0 && a.find('=') != std::string::npos) {
            inline_value = a.substr(a.find('=') + 1);
            a.erase(a.find('='));
        }
        // Takes the text after '=' or else steps i to the next argument, so it may be called only
        // once per option. The next argument is taken whatever it looks like: after -o, the word
        // --raw is a file name.
        auto value = [&]() -> std::string {
            std::string v;
            if (inline_value) v = *inline_value;
            else if (i + 1 < args.size()) v = args[++i];
            else bad_usage(a, "needs a value");
            // With empty values refused, an empty path after the loop can only mean that the
            // option was not given.
            if (v.empty()) bad_usage(a, "empty value");
            return v;
        };
        // Every option without a value calls this, so that --quiet=1 is an error and not silently
        // taken as --quiet.
        auto flag = [&]() {
            if (inline_value) bad_usage(a, "takes no value");
        };
        if (a == "--help" || a == "-h") {
            flag();
            std::string text = usage;
            text.replace(text.find("LOADER_DIR"), 10, default_loader_dir());
            std::cout << text;
            // Leaves from within the loop: arguments after --help are not looked at, but a mistake
            // before it is still reported.
            std::exit(exit_built);
        } else if (a == "--version") {
            flag();
            std::cout << "korvane-image " KORVANE_VERSION "\n";
            std::exit(exit_built);
        } else if (a == "--kernel") kernel_path = value();
        else if (a == "--stream") stream_path = value();
        else if (a == "--as-is") flag(), as_is = true;
        else if (a == "-q" || a == "--quiet") flag(), quiet = true;
        else if (a == "-o") request.output = value();
        else if (a == "--raw") request.raw_path = value();
        else if (a == "--map") request.map_path = value();
        else if (a == "--loader-dir") loader_dir = value();
        else if (a == "--lc") request.options.lc = parse_number(a, value()), lc_given = true;
        else if (a == "--lp") request.options.lp = parse_number(a, value()), lp_given = true;
        else if (a == "--pb") request.options.pb = parse_number(a, value());
        else if (a == "--dict-size") request.options.dict_size = parse_number(a, value());
        else if (a.size() > 1 && a[0] == '-') bad_usage(a, "unknown option");
        else bad_usage(a, "unexpected argument (inputs and outputs go with --kernel, --stream and -o)");
    }
    // Combinations are checked after the loop, which makes the order of the options irrelevant.
    if (!kernel_path.empty() && !stream_path.empty()) bad_usage("--stream", "cannot go with --kernel");
    if (kernel_path.empty() && stream_path.empty()) bad_usage("--kernel or --stream", "one of them is needed");
    if (request.output.empty()) bad_usage("-o", "the output image is needed");
    if (as_is && stream_path.empty()) bad_usage("--as-is", "goes with --stream only");
    // The defaults count too: --lc 3 alone meets the default lp of 2, the sum 5 exceeds 4, and the
    // message names --lc.
    if (const auto problem = kernel_stream::option_problem(request.options)) {
        using Field = kernel_stream::OptionProblem::Field;
        // lc + lp: the one of the two that was given, --lc when both were.
        const char* option = problem->field == Field::pb          ? "--pb"
                             : problem->field == Field::dict_size ? "--dict-size"
                             : lp_given && !lc_given              ? "--lp"
                                                                  : "--lc";
        bad_usage(option, problem->text);
    }
    // Two outputs at one path would leave one of them, half the set.
    const std::pair<const char*, const std::string*> outputs[] = {
        {"-o", &request.output}, {"--raw", &request.raw_path}, {"--map", &request.map_path}};
    // Each pair is compared once. Only the later path needs the test for empty, since an empty
    // earlier one cannot equal a path that was given. The comparison works on the text alone:
    // out/../a.elf equals a.elf, but links are not followed.
    for (std::size_t i = 0; i < 3; i++)
        for (std::size_t j = i + 1; j < 3; j++)
            if (!outputs[j].second->empty() &&
                std::filesystem::path(*outputs[i].second).lexically_normal() ==
                    std::filesystem::path(*outputs[j].second).lexically_normal())
                bad_usage(outputs[j].first, std::string("the same file as ") + outputs[i].first);

    if (!kernel_path.empty()) {
        request.input = BuildRequest::Input::kernel;
        request.input_path = kernel_path;
    } else {
        request.input = as_is ? BuildRequest::Input::stream_as_is : BuildRequest::Input::stream;
        request.input_path = stream_path;
    }
    // The default folder is worked out only when --loader-dir is absent.
    request.link = {KORVANE_MIPS_LD, loader_dir ? *loader_dir : default_loader_dir()};
    return request;
}

// "korvane-image: compressing FILE: 42%" on a terminal, rewritten in place
// and cleared when done: a large kernel takes seconds.
kernel_stream::Progress terminal_progress(const std::string& file) {
    // Shared so that copies of the returned function keep one count; -1 means that nothing has
    // been drawn yet.
    auto shown = std::make_shared<int>(-1);
    return [file, shown](std::uint64_t done, std::uint64_t total) {
        // The total must not be 0; compress() turns an empty kernel away before its first report.
        // Division rounds down: 1 MiB of 24,772,608 bytes shows as 4%.
        const int percent = static_cast<int>(done * 100 / total);
        if (done == total) {
            // Returns to the first column and erases the line, but only if one was drawn. This
            // relies on compress() making a last call with done equal to total.
            if (*shown >= 0) std::cerr << "\r\033[K" << std::flush;
        } else if (percent != *shown) {
            // No newline, so the next report overwrites this one. The percentage does not fall
            // during a run, so the new text covers the old in full.
            std::cerr << "\rkorvane-image: compressing " << file << ": " << percent << "%" << std::flush;
            *shown = percent;
        }
    };
}

}  // namespace

int main(int argc, char** argv) {
    bool quiet = false;
    BuildRequest request = parse_arguments(argc, argv, quiet);
    // The test is on stderr, where progress goes, so it still shows when stdout is redirected.
    if (!quiet && isatty(STDERR_FILENO)) request.progress = terminal_progress(request.input_path);
    try {
        const BuiltImage image = build_image(request);
        // Printed only after build_image has returned, so a summary on stdout means that the build
        // succeeded.
        if (!quiet) std::cout << summary_line(request.output, image) << "\n";
        return exit_built;
    } catch (const FileError& e) {
        // Failures have to arrive as FileError to be printed with the file they concern and to
        // give status 1.
        std::cerr << "korvane-image: " << e.file << ": " << e.what() << "\n";
        return exit_failed;
    }
}
