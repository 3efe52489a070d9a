// korvane-board: boots an image on the emulated board.  The console bytes go
// to stdout as the UART received them; a summary of the outcome goes to
// stderr and to the exit status.  Every input and output is checked before
// the run starts.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "board/board.h"
#include "board/command_line.h"
#include "board/host_file.h"
#include "board/map_check.h"
#include "board/run_report.h"

namespace {

using namespace korvane;

// A problem with an input or output file, reported as one line.
struct FileProblem {
    std::string message;
};

// Serves main both for a command line that fails to parse and for the --stop-at and --dump checks
// that boot can make only once the board is set up, so both end with the same message form and
// exit status.
int usage_error(const UsageError& e) {
    std::fprintf(stderr, "korvane-board: %s: %s\nTry 'korvane-board --help' for more information.\n",
                 e.argument.c_str(), e.reason.c_str());
    return exit_status::usage;
}

void write_output(const std::string& option, const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    // A failed open or a failed write leaves the stream in a failed state that flush does not
    // clear, so this one test after flushing covers every step above it.
    if (!out.flush()) throw FileProblem{option + " " + path + ": cannot write it"};
}

// The map beside the image: IMAGE.elf -> IMAGE.map, when it is a file.
std::string default_map_path(const CommandLine& line) {
    std::string base = line.image.empty() ? line.raw : line.image;
    auto dot = base.find_last_of('.');
    auto slash = base.find_last_of('/');
    // A dot counts only when it comes after the last slash: "out/loader.elf" becomes
    // "out/loader.map", while "out.d/loader" keeps its whole name and becomes "out.d/loader.map".
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) base.resize(dot);
    struct stat st {};
    std::string path = base + ".map";
    // A missing file, or a directory of that name, gives the empty string, which load_map takes as
    // having no map.
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? path : "";
}

// Loads the explicit map, or the default one when it belongs to the image.
void load_map(Board& board, const CommandLine& line, std::string& map_path) {
    const std::string image = line.image.empty() ? line.raw : line.image;
    bool explicit_map = !line.map.empty();
    // map_path tells the caller which map is in use. It ends empty when none is, and boot words
    // its --stop-at message by it.
    map_path = explicit_map ? line.map : default_map_path(line);
    if (map_path.empty()) return;
    SymbolMap map = SymbolMap::read(map_path);
    // The comparison reads the loaded image's size, entry and bytes, so the image must be on the
    // board before this call.
    if (auto why = map_mismatch(map, board)) {
        std::string text = map_path + ": does not belong to " + image + ": " + *why;
        if (explicit_map) throw FileProblem{text};
        // A map that was asked for, or one that strict mode relies on, ends the program when it
        // does not match. A default map outside strict mode is dropped with a warning.
        if (line.config.strict) throw FileProblem{text + "; --strict needs the image's own map"};
        std::fprintf(stderr, "korvane-board: warning: %s; going on without a map\n", text.c_str());
        map_path.clear();
        return;
    }
    board.set_map(std::move(map));
}

int boot(CommandLine& line) {
    // Outputs first: nothing is loaded or run when one cannot be written.
    auto check_output = [](const std::string& option, const std::string& path) {
        if (auto why = unwritable(path)) throw FileProblem{option + " " + path + ": " + *why};
    };
    if (!line.report.empty()) check_output("--report", line.report);
    if (!line.trace_cache.empty()) check_output("--trace-cache", line.trace_cache);
    for (const Dump& d : line.dumps) check_output("--dump", d.path);

    Board board(line.config);
    if (!line.image.empty()) board.load_elf(read_host_file(line.image), line.image);
    if (!line.raw.empty()) board.load_raw(read_host_file(line.raw), *line.raw_at);
    std::string map_path;
    load_map(board, line, map_path);
    if (line.config.strict) board.memory_map();  // throws when the map cannot serve
    if (!line.stop_at.empty()) {
        const Symbol* s = board.map() ? board.map()->find(line.stop_at) : nullptr;
        // The map is asked first, so a name that also reads as hex digits, such as "fade", means
        // the symbol when the map has one. Without a map only a hex address can match.
        line.options.stop_at = s ? std::optional<std::uint32_t>(s->address) : parse_hex_address(line.stop_at);
        if (!line.options.stop_at)
            throw UsageError{"--stop-at", line.stop_at + ": no such symbol in " +
                                              (map_path.empty() ? std::string("the map (none loaded)") : map_path) +
                                              " and not a hex address"};
    }
    for (const Dump& d : line.dumps) {
        try {
            // A trial read whose bytes are dropped: a range the board refuses is reported here as
            // a usage error instead of after a long run.
            board.read(d.address, d.length);
        } catch (const BoardError& e) {
            throw UsageError{"--dump", d.given + ": " + e.what()};
        }
    }

    board.on_console_byte([](std::uint8_t byte) {
        // Each byte goes straight to the descriptor, past stdio's buffer, and is tried again when
        // a signal interrupts the write.
        while (::write(STDOUT_FILENO, &byte, 1) < 0 && errno == EINTR) {
        }
    });
    // Progress lines appear only on a terminal, so a redirected stderr does not collect them.
    if (::isatty(STDERR_FILENO))
        line.options.progress = [](std::uint64_t instructions, double seconds) {
            std::fprintf(stderr, "korvane-board: running, %llu instructions after %.0f s\n",
                         static_cast<unsigned long long>(instructions), seconds);
        };

    RunResult result = board.run(line.options);
    // Printed before any output file is written, so the outcome is still shown when one of the
    // writes below throws.
    std::fputs(summary_line(result, line, board).c_str(), stderr);

    for (const Dump& d : line.dumps) {
        // Read again after the run: the dump holds memory as the run left it, not as the trial
        // read saw it.
        auto bytes = board.read(d.address, d.length);
        write_output("--dump", d.path, std::string(bytes.begin(), bytes.end()));
    }
    if (!line.trace_cache.empty()) write_output("--trace-cache", line.trace_cache, cache_trace(board));
    if (!line.report.empty()) write_output("--report", line.report, json_report(result, line, board));
    return run_exit_status(result, line);
}

}  // namespace

int main(int argc, char** argv) {
    CommandLine line;
    try {
        line = parse_command_line(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const UsageError& e) {
        return usage_error(e);
    }
    if (line.help) {
        std::fputs(usage_text, stdout);
        return 0;
    }
    if (line.version) {
        std::puts("korvane-board " KORVANE_VERSION);
        return 0;
    }
    try {
        return boot(line);
    } catch (const UsageError& e) {
        return usage_error(e);
    } catch (const FileProblem& e) {
        std::fprintf(stderr, "korvane-board: %s\n", e.message.c_str());
        return exit_status::file_problem;
    } catch (const BoardError& e) {
        std::fprintf(stderr, "korvane-board: %s\n", e.what());
        return exit_status::file_problem;
    }
}
