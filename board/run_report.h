// What korvane-board tells of a run: the one-line outcome on stderr, the
// JSON report, and the cache trace's text.
#pragma once

#include <string>

#include "board/board.h"
#include "board/command_line.h"

namespace korvane {

// The exit status for a run's result.
int run_exit_status(const RunResult& result, const CommandLine& line);

// "korvane-board: OUTCOME ...; N instructions in S s (M/s), B console bytes".
std::string summary_line(const RunResult& result, const CommandLine& line, const Board& board);

// One JSON object with the outcome, the registers and the counts.
std::string json_report(const RunResult& result, const CommandLine& line, const Board& board);

// One line per cache operation: "0xOP ADDRESS".
std::string cache_trace(const Board& board);

}  // namespace korvane
