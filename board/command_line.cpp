// Parsing korvane-board's options, and its help text.
#include "board/command_line.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace korvane {

// Turns the argument list into a CommandLine, or throws a UsageError naming the argument at fault.
// One pass goes from left to right, with each option pulling its own values through a shared
// helper, and rules that involve several options wait until the pass is over. Numbers go through
// one strict parser, with the base and upper limit set by the caller. No file is opened here;
// names are only checked for being empty.
const char* const usage_text =
    "usage: korvane-board IMAGE.elf [options]\n"
    "       korvane-board --raw FILE --at ADDR [options]\n"
    "\n"
    "Boots IMAGE.elf (one PT_LOAD segment, entered at e_entry) or a raw image\n"
    "placed at ADDR and entered at its first byte, on the emulated board.  The\n"
    "console goes to stdout, the outcome to stderr and to the exit status.\n"
    "Every option takes its value as --opt VALUE or --opt=VALUE.\n"
    "\n"
    "  --ram MIB              RAM size, 1 to 256 (default 64)\n"
    "  --args A0 A1 A2 A3     boot arguments, hex (default 11111111 22222222 33333333 44444444)\n"
    "  --raw FILE --at ADDR   load FILE raw at ADDR (hex) instead of / over an ELF image\n"
    "  --status HEX           Status at entry: written by the monitor, and returned by the\n"
    "                         image's mfc0 Status (so values the core cannot hold show)\n"
    "  --config HEX           Config at entry, the same way\n"
    "  --map FILE             symbol map (default: the image's name with .map, if it exists);\n"
    "                         a map that does not belong to the image is refused (a default\n"
    "                         one with a warning, and the run goes on without it)\n"
    "  --stop-at SYMBOL|ADDR  stop before the first arrival at a map symbol or hex address\n"
    "  --run-kernel           go on past the hand-off until the kernel halts or faults\n"
    "  --strict               enforce the loader's memory map up to the hand-off (needs the\n"
    "                         map): any access outside what the loader owns is a fault\n"
    "  --timeout SECONDS      wall-clock limit (default 60; 0 for none)\n"
    "  --max-instructions N   guest instruction limit (default none); it is looked at per\n"
    "                         translated block, so a run may pass it by the rest of a block\n"
    "  --dump ADDR:LENGTH:FILE  write LENGTH bytes of RAM from ADDR (hex) to FILE at the\n"
    "                         end of the run; LENGTH decimal or 0x-hex; may repeat\n"
    "  --report FILE          write the outcome as one JSON object\n"
    "  --trace-cache FILE     write each cache operation as a line \"0xOP ADDRESS\", in\n"
    "                         order: OP the 5-bit operation, ADDRESS 8 hex digits\n"
    "                         (e.g. \"0x15 81800000\")\n"
    "  --help                 this text\n"
    "  --version              the version\n"
    "\n"
    "Inputs and outputs are checked before the run starts.  On a terminal, a\n"
    "progress line goes to stderr every second of a long run.\n"
    "\n"
    "Exit status:\n"
    "  0   hand-off to the kernel (or the --stop-at address reached)\n"
    "  1   the loader halted\n"
    "  2   fault\n"
    "  3   timeout (--timeout or --max-instructions)\n"
    "  4   an input or output file problem (missing, unreadable, not an ELF image,\n"
    "      a map that does not belong to the image, an output that cannot be written)\n"
    "  5   with --run-kernel: the kernel's own end (it halted after the hand-off)\n"
    "  64  bad usage\n";

namespace {

// Being [[noreturn]], this lets callers test an optional, call bad() and then dereference the
// value without an else branch.
[[noreturn]] void bad(const std::string& argument, const std::string& reason) {
    throw UsageError{argument, reason};
}

// A plain unsigned number: digits only, in `base` (0: decimal, or hex after 0x).
std::optional<std::uint64_t> parse_unsigned(std::string text, int base, std::uint64_t max) {
    // Base 0 is resolved here rather than by strtoull, whose own base 0 reads a leading zero as
    // octal: "010" is ten here, not eight. A bare "0x" is too short to count as a prefix, stays
    // decimal and fails at the x.
    if (base == 0) {
        base = 10;
        if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
            text.erase(0, 2);
            base = 16;
        }
    }
    // strtoull skips leading blanks and accepts a sign, so "-1" would come back as a huge number.
    // Asking for a digit first turns both away. A hex letter in a decimal number passes this test
    // but stops strtoull early, and the end check catches it.
    if (text.empty() || !std::isxdigit(static_cast<unsigned char>(text[0]))) return std::nullopt;
    // strtoull reports overflow through errno and leaves it alone on success, so an old value has
    // to be cleared or it would reject a good number.
    errno = 0;
    char* end = nullptr;
    unsigned long long value = std::strtoull(text.c_str(), &end, base);
    if (*end != '\0' || errno || value > max) return std::nullopt;
    return value;
}

// An 0x prefix is accepted as well, because strtoull skips it in base 16: 81800000 and 0x81800000
// give the same address.
std::uint32_t hex_value(const std::string& option, const std::string& text) {
    auto value = parse_unsigned(text, 16, 0xFFFFFFFFull);
    if (!value) bad(option, "\"" + text + "\" is not a 32-bit hex number");
    return static_cast<std::uint32_t>(*value);
}

}  // namespace

// Reads the same numbers as hex_value but answers bad text with nullopt instead of throwing, so
// the caller decides what a failure means.
std::optional<std::uint32_t> parse_hex_address(const std::string& text) {
    auto value = parse_unsigned(text, 16, 0xFFFFFFFFull);
    if (!value) return std::nullopt;
    return static_cast<std::uint32_t>(*value);
}

CommandLine parse_command_line(const std::vector<std::string>& args) {
    CommandLine c;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string a = args[i];
        std::optional<std::string> attached;  // the value of --opt=value
        // Only arguments starting with -- are split, so an image name may contain an equals sign.
        // The split is at the first one: --report=a=b.json gives the option --report and the value
        // a=b.json.
        if (a.size() > 2 && a.compare(0, 2, "--") == 0 && a.find('=') != std::string::npos) {
            attached = a.substr(a.find('=') + 1);
            a.resize(a.find('='));
        }
        // Hands out the attached value once, then moves on to the following arguments. The reset
        // is what lets --args=1 2 3 4 work: the first call returns 1 and the next three advance i.
        // A following argument is taken whatever it looks like, even if it starts with a dash.
        auto value = [&]() -> std::string {
            if (attached) {
                std::string v = *attached;
                attached.reset();
                return v;
            }
            if (i + 1 >= args.size()) bad(a, "needs a value");
            return args[++i];
        };
        // Options without a value call this first, so that --strict=1 is refused instead of having
        // its value silently dropped.
        auto flag = [&] {
            if (attached) bad(a, "takes no value");
        };
        if (a == "--help" || a == "-h") {
            flag();
            c.help = true;
        } else if (a == "--version") {
            flag();
            c.version = true;
        } else if (a == "--ram") {
            std::string t = value();
            // The upper limit is applied inside parse_unsigned, which leaves only zero to be
            // refused here.
            auto mib = parse_unsigned(t, 10, board_map::max_ram_mib);
            if (!mib || *mib < 1) bad(a, "\"" + t + "\": the board takes 1 to 256 MiB");
            c.config.ram_mib = static_cast<std::uint32_t>(*mib);
        } else if (a == "--args") {
            // Four values are always consumed, so a short list runs into the next option: in
            // --args 1 2 --strict, the third value is "--strict" and fails as hex.
            for (unsigned n = 0; n < 4; ++n) c.config.args[n] = hex_value(a, value());
        } else if (a == "--raw") {
            c.raw = value();
            if (c.raw.empty()) bad(a, "empty file name");
        } else if (a == "--at") {
            c.raw_at = hex_value(a, value());
        } else if (a == "--status") {
            c.config.entry_status = hex_value(a, value());
            // Both fields get the same number, so what the monitor writes and what the image's
            // mfc0 returns agree. Setting only one would let them differ.
            c.config.status_read = c.config.entry_status;
        } else if (a == "--config") {
            c.config.entry_config = hex_value(a, value());
            c.config.config_read = c.config.entry_config;
        } else if (a == "--map") {
            c.map = value();
            if (c.map.empty()) bad(a, "empty file name");
        } else if (a == "--stop-at") {
            c.stop_at = value();
            if (c.stop_at.empty()) bad(a, "empty symbol or address");
        } else if (a == "--run-kernel") {
            flag();
            c.options.run_kernel = true;
        } else if (a == "--strict") {
            flag();
            c.config.strict = true;
        } else if (a == "--timeout") {
            std::string t = value();
            char* end = nullptr;
            double seconds = t.empty() ? -1 : std::strtod(t.c_str(), &end);
            // The empty test must come first, because end is still null when strtod was not
            // called. strtod also accepts "inf" and "nan", which isfinite turns away; fractions
            // such as 0.5 are fine.
            if (t.empty() || *end || !std::isfinite(seconds) || seconds < 0)
                bad(a, "\"" + t + "\" is not a number of seconds (0 for none)");
            c.options.timeout_seconds = seconds;
        } else if (a == "--max-instructions") {
            std::string t = value();
            auto count = parse_unsigned(t, 0, UINT64_MAX);
            if (!count) bad(a, "\"" + t + "\" is not a count of instructions");
            c.options.instruction_limit = *count;
        } else if (a == "--dump") {
            std::string d = value();
            auto first = d.find(':');
            // Without a first colon this is npos too, so the one test below covers both missing
            // separators. Only the first two colons split: 81800000:0x100:a:b.bin means 256 bytes
            // written to a:b.bin.
            auto second = first == std::string::npos ? first : d.find(':', first + 1);
            if (second == std::string::npos) bad(a, "\"" + d + "\" is not ADDR:LENGTH:FILE");
            Dump dump;
            dump.given = d;
            dump.address = hex_value(a, d.substr(0, first));
            auto length = parse_unsigned(d.substr(first + 1, second - first - 1), 0, 0xFFFFFFFFull);
            if (!length) bad(a, "\"" + d + "\": LENGTH is not a 32-bit number");
            dump.length = static_cast<std::uint32_t>(*length);
            dump.path = d.substr(second + 1);
            if (dump.path.empty()) bad(a, "no FILE in \"" + d + "\"");
            c.dumps.push_back(dump);
        } else if (a == "--report") {
            c.report = value();
            if (c.report.empty()) bad(a, "empty file name");
        } else if (a == "--trace-cache") {
            c.trace_cache = value();
            if (c.trace_cache.empty()) bad(a, "empty file name");
        } else if (a.size() > 1 && a[0] == '-') {
            // The argument has already lost any =value, so the message names the option alone. A
            // lone "-" is too short to get here and is taken as an image name.
            bad(a, "unknown option");
        } else if (c.image.empty()) {
            // An empty string in image or raw means "not given" to the checks after the loop, so
            // an empty name has to be refused where it appears.
            if (a.empty()) bad("IMAGE", "empty file name");
            c.image = a;
        } else {
            bad(a, "a second image (the first is " + c.image + ")");
        }
    }
    // Leaves before the checks across options, so --help works without an image. A bad argument
    // anywhere in the list has still thrown by now.
    if (c.help || c.version) return c;
    if (c.image.empty() && c.raw.empty()) bad("IMAGE", "no image given (IMAGE.elf or --raw FILE --at ADDR)");
    // raw_at is an optional, so an address of 0 still counts as given. An ELF image together with
    // --raw passes these checks.
    if (!c.raw.empty() && !c.raw_at) bad("--raw", "needs --at ADDR");
    if (c.raw.empty() && c.raw_at) bad("--at", "needs --raw FILE");
    return c;
}

}  // namespace korvane
