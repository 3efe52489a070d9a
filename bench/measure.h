// Boot-cost measurements on the emulated board: guest instruction counts of
// the loader's phases, of the bare LZMA decoder on the same stream, and the
// loader's size and stack use.  Every figure is an instruction or byte
// count, exact and repeatable; only `seconds` is wall time.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "board/board.h"

namespace korvane::bench {

// Where a routine's instructions are booked.
enum class Phase {
    startup,    // everything before loader_run
    console,    // the UART, console_write, the formatter and its helpers
    header,     // read_stream_header, stream_read_byte
    decoding,   // decode_kernel, lzma_*, the SDK decoder if linked, memcpy
    main,       // loader_run's own work up to the kernel's write-back
    writeback,  // writeback_kernel_lines
    handoff,    // loader_run's own work after the write-back, the jump
    other,      // a routine that none of the above names
};
constexpr std::size_t phase_count = 8;
const char* phase_title(Phase phase);

// A map routine's plain name: demangled, without parameters or namespaces
// ("_Z13decode_kernelv" -> "decode_kernel").
std::string plain_name(const std::string& symbol);
// The phase of a routine (by its map name), apart from loader_run, whose
// instructions belong to main or handoff by when they run.
Phase phase_of(const std::string& symbol);

struct BootCost {
    std::array<std::uint64_t, phase_count> phases{};
    std::map<std::string, std::uint64_t> other_routines;  // what went to Phase::other
    std::uint64_t total = 0;         // the whole boot, up to the kernel's first instruction
    std::uint32_t kernel_size = 0;   // bytes decoded
    std::uint32_t code_bytes = 0;    // LOADER_LINK_ADDR .. loader_texts
    std::uint32_t decoder_bytes = 0; // of which the decoding step's routines
    std::uint32_t texts_bytes = 0;   // loader_texts .. LOADER_STREAM_START
    std::uint32_t stack_bytes = 0;   // deepest stack use below LOADER_STACK_TOP
    std::vector<std::uint8_t> stream;  // the image's LZMA stream, header included
    double seconds = 0;
    std::uint64_t phase(Phase p) const { return phases[static_cast<std::size_t>(p)]; }
};

// Boots the image on a fresh board, up to the hand-off, with per-routine
// totals.  The run is stopped once at the kernel's write-back to split
// loader_run.  With `kernel`, the decoded bytes must equal it.  Throws
// std::runtime_error when the boot does not hand off or the kernel differs.
BootCost measure_boot(const std::string& elf, const std::string& map,
                      const std::vector<std::uint8_t>* kernel = nullptr);

// A plain boot to the hand-off, no tracing beyond the board's own: its wall
// time, and its instruction count.
struct PlainBoot {
    std::uint64_t instructions = 0;
    double seconds = 0;
};
PlainBoot time_boot(const std::string& elf);

struct BareCost {
    std::uint64_t instructions = 0;
    std::uint32_t decoded = 0;
    double seconds = 0;
};
// Runs the bare decoder program on `stream` (an LZMA-alone stream, header
// included) written into RAM; it decodes into KERNEL_LOAD_ADDR.  Throws
// std::runtime_error unless it decodes the whole size its header gives
// (and, with `kernel`, exactly those bytes).
BareCost measure_bare_decoder(const std::string& elf, const std::vector<std::uint8_t>& stream,
                              const std::vector<std::uint8_t>* kernel = nullptr);

// The start-up's loops and the kernel's write-back, counted on one boot:
// instructions before the start-up's first cache operation and before its
// sync (the copy ends between the entry and the first, the cache loop
// between the two), the words copied and lines written back in start-up,
// and writeback_kernel_lines's total with the kernel lines it covers.
struct LoopCounts {
    std::uint64_t before_first_cache = 0, before_sync = 0;
    std::uint32_t words_copied = 0, startup_lines = 0;
    std::uint64_t writeback = 0;
    std::uint32_t kernel_lines = 0;
};
LoopCounts count_loops(const std::string& elf, const std::string& map);

std::vector<std::uint8_t> read_file(const std::string& path);

// The goals that the reference build of the loader is held to.
struct Goals {
    double max_ratio = 0.85;  // whole boot / bare SDK decoder -O2, on every payload
    std::uint32_t max_code_bytes = 7000;
    std::uint32_t stack_limit = 1024;  // the deepest stack use stays below it
    double boot_seconds_limit = 15;    // a plain boot's wall time stays below it
};

// The reference build's figures: per payload its whole boot over the bare
// decoder's instructions, its code bytes, its deepest stack use over all
// payloads, and the wall time of a plain boot when one was timed.
struct ReferenceFigures {
    std::vector<std::pair<std::string, double>> ratios;
    std::uint32_t code_bytes = 0;
    std::uint32_t stack_bytes = 0;
    std::optional<double> boot_seconds;
};

struct GoalCheck {
    std::string goal;    // "whole boot / bare SDK decoder -O2, realistic"
    std::string figure;  // the figure as measured
    std::string limit;   // "<= 0.85"
    bool met = false;
};
// One check per goal, in a fixed order: the ratio on each payload, the code
// bytes, the stack, the boot's wall time if timed.
std::vector<GoalCheck> check_goals(const ReferenceFigures& figures, const Goals& goals = {});

// 1234567 -> "1,234,567".
std::string grouped(std::uint64_t n);
// 0.96789 with 3 decimals -> "0.968".
std::string fixed(double v, int decimals);

}  // namespace korvane::bench
