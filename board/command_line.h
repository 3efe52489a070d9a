// korvane-board's command line: its options, their parsing and its help.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "board/board.h"

namespace korvane {

// A bad command line: the option or argument at fault and the reason.
struct UsageError {
    std::string argument, reason;
};

struct Dump {
    std::uint32_t address = 0, length = 0;
    std::string path;
    std::string given;  // the option's value as given, for messages
};

struct CommandLine {
    bool help = false, version = false;
    std::string image, raw, map, stop_at, report, trace_cache;
    std::optional<std::uint32_t> raw_at;
    std::vector<Dump> dumps;
    BoardConfig config;
    RunOptions options;
};

// Throws UsageError.  Every option takes "--opt value" and "--opt=value".
CommandLine parse_command_line(const std::vector<std::string>& args);

// The address of --stop-at: a symbol of the map, else a hex address.
std::optional<std::uint32_t> parse_hex_address(const std::string& text);

extern const char* const usage_text;

// The process's exit statuses.
namespace exit_status {
constexpr int handoff = 0;  // or the stop point reached
constexpr int halt = 1;
constexpr int fault = 2;
constexpr int timeout = 3;
constexpr int file_problem = 4;
constexpr int kernel_end = 5;  // the kernel's own halt, with --run-kernel
constexpr int usage = 64;
}  // namespace exit_status

}  // namespace korvane
