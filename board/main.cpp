// korvane-board: boots an image on the emulated board.  The console bytes go
// to stdout as the UART received them; a summary of the outcome goes to
// stderr and to the exit status.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "board/board.h"

namespace {

constexpr int exit_bad_arguments = 4;

const char* const usage_text =
    "usage: korvane-board IMAGE.elf [options]\n"
    "       korvane-board --raw FILE --at ADDR [options]\n"
    "\n"
    "Boots IMAGE.elf (one PT_LOAD segment, entered at e_entry) or a raw image\n"
    "placed at ADDR and entered at its first byte, on the emulated board.\n"
    "\n"
    "  --ram MIB              RAM size (default 64)\n"
    "  --args A0 A1 A2 A3     boot arguments, hex (default 11111111 22222222 33333333 44444444)\n"
    "  --raw FILE --at ADDR   load FILE raw at ADDR (hex) instead of / over an ELF image\n"
    "  --status HEX           Status at entry: written by the monitor, and returned by the\n"
    "                         image's mfc0 Status (so values the core cannot hold show)\n"
    "  --config HEX           Config at entry, the same way\n"
    "  --map FILE             symbol map (default: the image's name with .map, if it exists)\n"
    "  --stop-at SYMBOL|ADDR  stop before the first arrival at a map symbol or hex address\n"
    "  --run-kernel           go on past the hand-off until the kernel halts or faults\n"
    "  --strict               enforce the loader's memory map up to the hand-off (needs the\n"
    "                         map): any access outside what the loader owns is a fault\n"
    "  --timeout SECONDS      wall-clock limit (default 60; 0 for none)\n"
    "  --max-instructions N   guest instruction limit (default none)\n"
    "  --dump ADDR:LENGTH:FILE  write LENGTH bytes of RAM from ADDR (hex) to FILE at the\n"
    "                         end of the run; LENGTH decimal or 0x-hex; may repeat\n"
    "  --report FILE          write the outcome as one JSON object\n"
    "  --trace-cache FILE     write each cache operation as a line \"0xOP ADDRESS\", in\n"
    "                         order: OP the 5-bit operation, ADDRESS 8 hex digits\n"
    "                         (e.g. \"0x15 81800000\")\n"
    "  --help                 this text\n"
    "\n"
    "Exit status: 0 hand-off (or stopped at --stop-at), 1 halt, 2 fault, 3 timeout,\n"
    "4 bad arguments or image.\n";

struct BadArguments {
    std::string message;
};

std::uint32_t parse_number(const std::string& text, int base, const std::string& what) {
    if (text.empty()) throw BadArguments{what + ": empty value"};
    errno = 0;
    char* end = nullptr;
    unsigned long long value = std::strtoull(text.c_str(), &end, base);
    if (*end != '\0' || errno || value > 0xFFFFFFFFull || text[0] == '-')
        throw BadArguments{what + ": \"" + text + "\" is not a 32-bit number"};
    return static_cast<std::uint32_t>(value);
}
std::uint32_t parse_hex(const std::string& text, const std::string& what) {
    return parse_number(text, 16, what);
}

struct Dump {
    std::uint32_t address, length;
    std::string path;
};

std::string hex(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%08x", value);
    return text;
}

std::string json_string(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\u%04x", c);
            out += esc;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

bool write_file(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
    return static_cast<bool>(out.flush());
}

int exit_status(korvane::Outcome outcome) {
    switch (outcome) {
        case korvane::Outcome::handoff:
        case korvane::Outcome::stopped: return 0;
        case korvane::Outcome::halt: return 1;
        case korvane::Outcome::fault: return 2;
        case korvane::Outcome::timeout: return 3;
    }
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace korvane;
    std::string image, raw, map_path, stop_at, report, trace_cache;
    std::optional<std::uint32_t> raw_at;
    std::vector<Dump> dumps;
    BoardConfig config;
    RunOptions options;
    try {
        std::vector<std::string> args(argv + 1, argv + argc);
        for (std::size_t i = 0; i < args.size(); ++i) {
            const std::string& a = args[i];
            auto value = [&]() -> const std::string& {
                if (i + 1 >= args.size()) throw BadArguments{a + " needs a value"};
                return args[++i];
            };
            if (a == "--help" || a == "-h") {
                std::fputs(usage_text, stdout);
                return 0;
            } else if (a == "--ram") {
                config.ram_mib = parse_number(value(), 10, "--ram");
            } else if (a == "--args") {
                for (unsigned n = 0; n < 4; ++n) config.args[n] = parse_hex(value(), "--args");
            } else if (a == "--raw") {
                raw = value();
            } else if (a == "--at") {
                raw_at = parse_hex(value(), "--at");
            } else if (a == "--status") {
                config.entry_status = parse_hex(value(), "--status");
                config.status_read = config.entry_status;
            } else if (a == "--config") {
                config.entry_config = parse_hex(value(), "--config");
                config.config_read = config.entry_config;
            } else if (a == "--map") {
                map_path = value();
            } else if (a == "--stop-at") {
                stop_at = value();
            } else if (a == "--run-kernel") {
                options.run_kernel = true;
            } else if (a == "--strict") {
                config.strict = true;
            } else if (a == "--timeout") {
                const std::string& t = value();
                char* end = nullptr;
                options.timeout_seconds = std::strtod(t.c_str(), &end);
                if (t.empty() || *end || options.timeout_seconds < 0)
                    throw BadArguments{"--timeout: \"" + t + "\" is not a number of seconds"};
            } else if (a == "--max-instructions") {
                const std::string& t = value();
                char* end = nullptr;
                options.instruction_limit = std::strtoull(t.c_str(), &end, 0);
                if (t.empty() || *end) throw BadArguments{"--max-instructions: \"" + t + "\" is not a number"};
            } else if (a == "--dump") {
                const std::string& d = value();
                auto first = d.find(':'), second = d.find(':', first == std::string::npos ? first : first + 1);
                if (first == std::string::npos || second == std::string::npos)
                    throw BadArguments{"--dump: \"" + d + "\" is not ADDR:LENGTH:FILE"};
                dumps.push_back({parse_hex(d.substr(0, first), "--dump ADDR"),
                                 parse_number(d.substr(first + 1, second - first - 1), 0, "--dump LENGTH"),
                                 d.substr(second + 1)});
                if (dumps.back().path.empty()) throw BadArguments{"--dump: no FILE in \"" + d + "\""};
            } else if (a == "--report") {
                report = value();
            } else if (a == "--trace-cache") {
                trace_cache = value();
            } else if (!a.empty() && a[0] == '-') {
                throw BadArguments{"unknown option " + a};
            } else if (image.empty()) {
                image = a;
            } else {
                throw BadArguments{"more than one image: " + image + " and " + a};
            }
        }
        if (image.empty() && raw.empty()) throw BadArguments{"no image given"};
        if (!raw.empty() && !raw_at) throw BadArguments{"--raw needs --at ADDR"};
        if (raw.empty() && raw_at) throw BadArguments{"--at needs --raw FILE"};
    } catch (const BadArguments& e) {
        std::fprintf(stderr, "korvane-board: %s\n%s", e.message.c_str(),
                     "Try 'korvane-board --help'.\n");
        return exit_bad_arguments;
    }

    RunResult result;
    Board* board_ptr = nullptr;
    try {
        Board board(config);
        board_ptr = &board;
        if (!image.empty()) board.load_elf(image);
        if (!raw.empty()) {
            std::ifstream in(raw, std::ios::binary);
            if (!in) throw BoardError(raw + ": cannot open the file");
            std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                            std::istreambuf_iterator<char>());
            board.load_raw(bytes, *raw_at);
        }
        if (map_path.empty()) {
            std::string base = image.empty() ? raw : image;
            auto dot = base.find_last_of('.');
            auto slash = base.find_last_of('/');
            if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
                base.resize(dot);
            if (access((base + ".map").c_str(), R_OK) == 0) map_path = base + ".map";
        }
        if (!map_path.empty()) board.load_map(map_path);
        if (!stop_at.empty()) {
            const Symbol* s = board.map() ? board.map()->find(stop_at) : nullptr;
            if (s) {
                options.stop_at = s->address;
            } else {
                try {
                    options.stop_at = parse_hex(stop_at, "--stop-at");
                } catch (const BadArguments&) {
                    throw BoardError("--stop-at " + stop_at + ": no such symbol in " +
                                     (map_path.empty() ? std::string("the map (none loaded)") : map_path) +
                                     " and not a hex address");
                }
            }
        }
        board.on_console_byte([](std::uint8_t byte) {
            while (::write(STDOUT_FILENO, &byte, 1) < 0 && errno == EINTR) {
            }
        });

        result = board.run(options);

        const Registers& r = result.registers;
        std::string summary = std::string("korvane-board: ") + outcome_name(result.outcome);
        switch (result.outcome) {
            case Outcome::handoff:
                summary += " to " + hex(result.pc) + " with a0..a3 " + hex(r.a(0)) + " " + hex(r.a(1)) +
                           " " + hex(r.a(2)) + " " + hex(r.a(3)) + ", sp " + hex(r.sp());
                break;
            case Outcome::halt:
                summary += " at " + hex(result.pc) + (result.routine.empty() ? "" : " in " + result.routine);
                break;
            case Outcome::fault:
            case Outcome::timeout:
                summary += ": " + result.fault;
                break;
            case Outcome::stopped:
                summary += " at " + hex(result.pc) + (result.routine.empty() ? "" : " in " + result.routine);
                break;
        }
        if (result.handoff && result.outcome != Outcome::handoff)
            summary += " (hand-off to " + hex(result.handoff->pc) + " after " +
                       std::to_string(result.handoff->instructions) + " instructions)";
        char tail[160];
        std::snprintf(tail, sizeof tail, "; %llu instructions in %.2f s (%.0f M/s), %zu console bytes\n",
                      static_cast<unsigned long long>(result.instructions), result.seconds,
                      result.seconds > 0 ? result.instructions / result.seconds / 1e6 : 0.0,
                      board.console().size());
        std::fputs((summary + tail).c_str(), stderr);

        for (const Dump& d : dumps) {
            auto bytes = board.read(d.address, d.length);
            if (!write_file(d.path, std::string(bytes.begin(), bytes.end())))
                throw BoardError(d.path + ": cannot write the dump");
        }
        if (!trace_cache.empty()) {
            std::string text;
            char line[32];
            for (const CacheOp& op : board.cache_ops()) {
                std::snprintf(line, sizeof line, "0x%02x %08x\n", op.op, op.address);
                text += line;
            }
            if (!write_file(trace_cache, text)) throw BoardError(trace_cache + ": cannot write the trace");
        }
        if (!report.empty()) {
            std::string j = "{";
            auto num = [&](const char* key, unsigned long long v) {
                j += std::string(j.size() > 1 ? ", " : "") + "\"" + key + "\": " + std::to_string(v);
            };
            j += "\"outcome\": " + json_string(outcome_name(result.outcome));
            num("pc", result.pc);
            num("a0", r.a(0));
            num("a1", r.a(1));
            num("a2", r.a(2));
            num("a3", r.a(3));
            num("sp", r.sp());
            num("status", r.status);
            num("config", r.config);
            num("instructions", result.instructions);
            num("monitor_instructions", result.monitor_instructions);
            num("cache_ops", board.cache_ops().size());
            num("console_bytes", board.console().size());
            if (result.outcome == Outcome::fault || result.outcome == Outcome::timeout)
                j += ", \"fault\": " + json_string(result.fault);
            if (!result.routine.empty()) j += ", \"routine\": " + json_string(result.routine);
            if (result.handoff) {
                const HandOff& h = *result.handoff;
                j += ", \"handoff\": {\"pc\": " + std::to_string(h.pc) +
                     ", \"a0\": " + std::to_string(h.args[0]) + ", \"a1\": " + std::to_string(h.args[1]) +
                     ", \"a2\": " + std::to_string(h.args[2]) + ", \"a3\": " + std::to_string(h.args[3]) +
                     ", \"sp\": " + std::to_string(h.sp) + ", \"status\": " + std::to_string(h.status) +
                     ", \"config\": " + std::to_string(h.config) +
                     ", \"instructions\": " + std::to_string(h.instructions) + "}";
            }
            char seconds[32];
            std::snprintf(seconds, sizeof seconds, "%.3f", result.seconds);
            j += std::string(", \"seconds\": ") + seconds + "}\n";
            if (!write_file(report, j)) throw BoardError(report + ": cannot write the report");
        }
    } catch (const BoardError& e) {
        (void)board_ptr;
        std::fprintf(stderr, "korvane-board: %s\n", e.what());
        return exit_bad_arguments;
    }
    return exit_status(result.outcome);
}
