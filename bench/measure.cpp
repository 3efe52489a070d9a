/*
 * Runs images on an emulated board and turns what the board counted into the figures the benchmark
 * reports. A boot is measured in two runs on one board, split at the cache write-back; each
 * routine's count is booked to a phase by its plain name, and the sum must equal the board's own
 * total. Sizes come from differences between map symbols, and the stack depth from RAM that lost
 * its fill pattern. Every measurement builds its own Board, and a run that ends in any unexpected
 * way throws instead of yielding a figure. The last functions compare figures with the goals and
 * format numbers.
 */
#include "bench/measure.h"

#include <cxxabi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>

#include "image/constants.h"
#include "tests/bench/bare_decoder_layout.h"

namespace korvane::bench {

namespace {

// Routines booked by name; the rest of the console's file-local helpers
// are named here too, so that nothing of the loader lands in Phase::other.
const std::map<std::string, Phase>& phase_table() {
    // Keys are plain names as plain_name returns them, without namespace or parameters. loader_run
    // is absent because its phase depends on when it runs, which measure_boot settles. The table
    // is a local static, which C++ initializes once even when several workers get here together.
    static const std::map<std::string, Phase> table = {
        {"startup", Phase::startup},
        {"uart_put_char", Phase::console},
        {"console_write", Phase::console},
        {"lp_Print", Phase::console},
        {"console_printf", Phase::console},
        {"format_number", Phase::console},
        {"fill_field", Phase::console},
        {"reverse", Phase::console},
        {"fatal_overflow", Phase::console},
        {"lp_fatal_spin", Phase::console},
        {"read_stream_header", Phase::header},
        {"stream_read_byte", Phase::header},
        {"decode_kernel", Phase::decoding},
        {"workspace_entries", Phase::decoding},
        {"memcpy", Phase::decoding},
        {"writeback_kernel_lines", Phase::writeback},
        {"jump_to_kernel", Phase::handoff},
    };
    return table;
}

// The decoder's routines by their prefixes: the loader's own ("lzma_"), or
// the SDK's where a build links it.
bool is_decoder(const std::string& name) {
    // rfind with position 0 can match only at the start, so it is a prefix test. LzmaDecode is
    // compared in full because the prefix "LzmaDec_", with its underscore, doesn't cover it.
    return name.rfind("lzma_", 0) == 0 || name.rfind("LzmaDec_", 0) == 0 ||
           name.rfind("LzmaProps_", 0) == 0 || name == "LzmaDecode";
}

// The value of such a symbol is its address itself; nothing is read from the board's memory.
std::uint32_t constant(const SymbolMap& map, const std::string& name) {
    const Symbol* s = map.find(name);
    if (!s) throw std::runtime_error("the map has no " + name);
    return s->address;
}

// Compares plain names, so a mangled or cloned symbol is found too. The first match in the map's
// order wins.
const Symbol& routine(const SymbolMap& map, const std::string& plain) {
    for (const Symbol& s : map.routines())
        if (plain_name(s.name) == plain) return s;
    throw std::runtime_error("the map has no routine " + plain);
}

// Keeps the offset within a segment and drops the bits above it. The mask works only for a
// segment_size that is a power of two.
std::uint32_t physical(std::uint32_t address) { return address & (board_map::segment_size - 1); }

// A null kernel skips the comparison. Sizes are compared first, so a wrong length gets a message
// of its own and the contents are compared only at equal length.
void check_kernel(const Board& board, std::uint32_t size, const std::vector<std::uint8_t>* kernel,
                  const std::string& who) {
    if (!kernel) return;
    if (kernel->size() != size)
        throw std::runtime_error(who + ": decoded " + std::to_string(size) + " bytes, the kernel has " +
                                 std::to_string(kernel->size()));
    if (board.read(KERNEL_LOAD_ADDR, size) != *kernel)
        throw std::runtime_error(who + ": the decoded bytes differ from the kernel");
}

// Describes how a run ended for an error message, leaving out the routine and the fault when they
// are empty. The address is printed in decimal.
std::string ended(const RunResult& r) {
    std::string text = outcome_name(r.outcome);
    text += " at " + std::to_string(r.pc);
    if (!r.routine.empty()) text += " in " + r.routine;
    if (!r.fault.empty()) text += ": " + r.fault;
    return text;
}

constexpr double no_wall_limit = 0;

}  // namespace

const char* phase_title(Phase phase) {
    switch (phase) {
        case Phase::startup: return "start-up (before loader_run)";
        case Phase::console: return "console output";
        case Phase::header: return "header step";
        case Phase::decoding: return "decoding step";
        case Phase::main: return "loader_run up to the write-back";
        case Phase::writeback: return "cache write-back over the kernel";
        case Phase::handoff: return "hand-off (after the write-back)";
        case Phase::other: return "other routines";
    }
    return "?";
}

std::string plain_name(const std::string& symbol) {
    std::string name = symbol;
    int status = 0;
    // __cxa_demangle allocates its result with malloc, hence std::free as the deleter. A C name
    // such as memcpy is no mangled name, so the call reports failure and the symbol is kept as it
    // was.
    std::unique_ptr<char, void (*)(void*)> demangled(
        abi::__cxa_demangle(symbol.c_str(), nullptr, nullptr, &status), std::free);
    if (status == 0 && demangled) name = demangled.get();
    // Drop the anonymous namespace, the parameter list, then any qualification.
    const std::string anonymous = "(anonymous namespace)::";
    // The order of the cuts matters. "korvane::(anonymous namespace)::reverse(char*)" first loses
    // the marker, whose own parenthesis would otherwise be taken for the parameter list. Then
    // "(char*)" goes, before the search for the last "::", since parameter types may contain one
    // too. What remains is "reverse".
    for (std::size_t at; (at = name.find(anonymous)) != std::string::npos;) name.erase(at, anonymous.size());
    std::size_t paren = name.find('(');
    if (paren != std::string::npos && paren > 0) name.erase(paren);
    std::size_t colons = name.rfind("::");
    if (colons != std::string::npos) name.erase(0, colons + 2);
    // GCC's clones: "LzmaDec_AllocateProbs2.isra.0" is LzmaDec_AllocateProbs2.
    std::size_t dot = name.find('.');
    // A dot in first place is no clone suffix, and cutting there would leave an empty name.
    if (dot != std::string::npos && dot > 0) name.erase(dot);
    return name;
}

// The exact table is asked first and the decoder's prefixes second, so a table entry overrides a
// prefix. loader_run ends up in Phase::other here; callers that care must sort it out beforehand.
Phase phase_of(const std::string& symbol) {
    const std::string name = plain_name(symbol);
    auto it = phase_table().find(name);
    if (it != phase_table().end()) return it->second;
    if (is_decoder(name)) return Phase::decoding;
    return Phase::other;
}

// An empty file gives an empty vector and no error.
std::vector<std::uint8_t> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error(path + ": cannot open");
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

BootCost measure_boot(const std::string& elf, const std::string& map_path,
                      const std::vector<std::uint8_t>* kernel) {
    Board board;
    board.load_elf(elf);
    board.load_map(map_path);
    const SymbolMap& map = *board.map();
    BootCost cost;

    // The image is laid out as code, texts, stream, so neighbouring symbols give the sizes. With
    // loader_texts 6,800 bytes past the link address and the stream 7,200 bytes past it, code is
    // 6,800 bytes and texts are 400.
    const std::uint32_t stream_start = constant(map, "LOADER_STREAM_START");
    const std::uint32_t stream_end = constant(map, "LOADER_STREAM_END");
    const std::uint32_t texts = constant(map, "loader_texts");
    cost.code_bytes = texts - LOADER_LINK_ADDR;
    cost.texts_bytes = stream_start - texts;
    for (const Symbol& s : map.routines())
        if (phase_of(s.name) == Phase::decoding) cost.decoder_bytes += s.size;
    // The stream as the boot monitor placed it, in the loaded copy.
    cost.stream = board.read(KERNEL_LOAD_ADDR + (stream_start - LOADER_LINK_ADDR), stream_end - stream_start);

    // Up to the kernel's write-back, then on to the hand-off: loader_run's
    // own instructions before the stop are its main work, after it the
    // hand-off.  The stop is taken at the write-back's first block, which
    // the board has already booked to it once: nothing of the write-back
    // counts before the stop.
    const Symbol& writeback = routine(map, "writeback_kernel_lines");
    RunOptions to_writeback;
    to_writeback.stop_at = writeback.address;
    to_writeback.routine_totals = true;
    to_writeback.timeout_seconds = no_wall_limit;
    RunResult first = board.run(to_writeback);
    // Any other ending, a fault for instance, would leave the split between the two runs
    // meaningless.
    if (first.outcome != Outcome::stopped)
        throw std::runtime_error(elf + ": the boot did not reach the write-back: " + ended(first));
    RunOptions to_handoff;
    to_handoff.routine_totals = true;
    to_handoff.timeout_seconds = no_wall_limit;
    // Continues on the same board from where the first run stopped; a new board would boot from
    // the start again.
    RunResult second = board.run(to_handoff);
    if (second.outcome != Outcome::handoff || !second.handoff)
        throw std::runtime_error(elf + ": the boot did not hand off: " + ended(second));
    cost.seconds = first.seconds + second.seconds;
    // Counts the boot from its beginning, not from the stop, which is why it is checked below
    // against the phases of both runs together.
    cost.total = second.handoff->instructions;

    // Adds one run's routine counts to the phases. loader_run is recognized before phase_of is
    // asked, and its count goes to the phase given for that run: main for the first, handoff for
    // the second.
    auto book = [&](const RunResult& run, Phase loader_run_phase, bool before_writeback) {
        for (const auto& [name, count] : run.routine_instructions) {
            Phase p = plain_name(name) == "loader_run" ? loader_run_phase : phase_of(name);
            // Drops the block already booked at the stop, which would otherwise make the sum too
            // large.
            if (before_writeback && p == Phase::writeback) continue;
            cost.phases[static_cast<std::size_t>(p)] += count;
            if (p == Phase::other) cost.other_routines[name] += count;
        }
    };
    book(first, Phase::main, true);
    book(second, Phase::handoff, false);
    std::uint64_t booked = 0;
    for (std::uint64_t n : cost.phases) booked += n;
    // Guards the split itself: a routine counted twice or lost between the runs shows up here as a
    // difference, instead of as a slightly wrong table.
    if (booked != cost.total)
        throw std::runtime_error(elf + ": the phases add up to " + std::to_string(booked) +
                                 " instructions, the boot took " + std::to_string(cost.total));

    const Symbol* size_var = map.find("kernel_size");
    if (!size_var) throw std::runtime_error(map_path + ": no kernel_size variable");
    // Read after the boot, when the loader has stored the decoded size in its variable.
    cost.kernel_size = board.read_word(size_var->address);
    check_kernel(board, cost.kernel_size, kernel, elf);

    // The board fills RAM with its pattern before loading: the lowest word
    // of the stack that no longer holds it is the deepest the stack went.
    const std::uint32_t stack_bottom = constant(map, "LOADER_VARS_END");
    const std::uint32_t stack_top = constant(map, "LOADER_STACK_TOP");
    // Scans upwards from the end of the variables, so the first changed word is the deepest. If it
    // lies 400 bytes below the top, stack_bytes is 400; if no word changed, it stays 0.
    for (std::uint32_t a = stack_bottom; a < stack_top; a += 4) {
        if (board.read_word(a) != Board::pattern_word(physical(a))) {
            cost.stack_bytes = stack_top - a;
            break;
        }
    }
    return cost;
}

// Loads no map and asks for no routine totals, so the measured seconds don't include that
// bookkeeping.
PlainBoot time_boot(const std::string& elf) {
    Board board;
    board.load_elf(elf);
    RunOptions options;
    options.timeout_seconds = no_wall_limit;
    RunResult r = board.run(options);
    if (r.outcome != Outcome::handoff || !r.handoff)
        throw std::runtime_error(elf + ": the boot did not hand off: " + ended(r));
    return {r.handoff->instructions, r.seconds};
}

BareCost measure_bare_decoder(const std::string& elf, const std::vector<std::uint8_t>& stream,
                              const std::vector<std::uint8_t>* kernel) {
    constexpr std::uint32_t header_size = 13;
    // Ensures that the size bytes read next exist.
    if (stream.size() < header_size) throw std::runtime_error("the stream has no header");
    // In an LZMA-alone header the unpacked size starts at byte 5, lowest byte first, and its low
    // 32 bits are used. Bytes 00 00 50 00 give 0x500000, or 5,242,880. The cast keeps the top
    // byte's shift out of signed arithmetic.
    const std::uint32_t size = stream[5] | stream[6] << 8 | stream[7] << 16 |
                               static_cast<std::uint32_t>(stream[8]) << 24;
    const std::uint32_t stream_end = BARE_DECODER_STREAM_ADDR + static_cast<std::uint32_t>(stream.size());
    // Rounds up to the next 4 KiB boundary, so the workspace begins at or after the stream's end:
    // 0x1234 becomes 0x2000, and 0x2000 stays as it is.
    const std::uint32_t workspace = (stream_end + 0xFFF) & ~0xFFFu;

    BoardConfig config;
    config.args = {BARE_DECODER_STREAM_ADDR, static_cast<std::uint32_t>(stream.size()), KERNEL_LOAD_ADDR,
                   workspace};
    Board board(config);
    board.load_elf(elf);
    board.write(BARE_DECODER_STREAM_ADDR, stream);
    RunOptions options;
    options.timeout_seconds = no_wall_limit;
    RunResult r = board.run(options);
    if (r.outcome != Outcome::halt)
        throw std::runtime_error(elf + ": the bare decoder did not halt: " + ended(r));
    const Registers& regs = r.registers;
    // On halting, the program leaves its result code in register 2 and the decoded byte count in
    // register 3. A halt alone doesn't mean success: the result must be 0 and the count must equal
    // the header's size.
    const std::uint32_t result = regs.gpr[2], decoded = regs.gpr[3];
    if (result != 0 || decoded != size)
        throw std::runtime_error(elf + ": the bare decoder failed: result " + std::to_string(result) +
                                 ", " + std::to_string(decoded) + " of " + std::to_string(size) +
                                 " bytes");
    check_kernel(board, decoded, kernel, elf);
    return {r.instructions, decoded, r.seconds};
}

LoopCounts count_loops(const std::string& elf, const std::string& map_path) {
    // First boot: where the start-up's cache loop and sync are, from the
    // board's trace (the loaded copy lies below the link address).
    std::uint32_t first_cache = 0, sync = 0;
    {
        Board board;
        board.load_elf(elf);
        RunResult r = board.run();
        if (r.outcome != Outcome::handoff)
            throw std::runtime_error(elf + ": the boot did not hand off: " + ended(r));
        for (const TraceEvent& e : board.events()) {
            // Keeps to the part of start-up that runs in the loaded copy. Zero means "not seen
            // yet", so the first event of each kind is the one kept.
            if (e.pc >= LOADER_LINK_ADDR) continue;
            if (e.kind == TraceEvent::cache && !first_cache) first_cache = e.pc;
            if (e.kind == TraceEvent::sync && !sync) sync = e.pc;
        }
        if (!first_cache || !sync) throw std::runtime_error(elf + ": start-up made no cache work");
    }

    // The second boot repeats the first on a new board, now with the two addresses known and set
    // as checkpoints, so the instruction count on reaching each can be read off afterwards.
    Board board;
    board.load_elf(elf);
    board.load_map(map_path);
    const SymbolMap& map = *board.map();
    RunOptions options;
    options.checkpoints = {first_cache, sync};
    options.routine_totals = true;
    RunResult r = board.run(options);
    if (r.outcome != Outcome::handoff)
        throw std::runtime_error(elf + ": the boot did not hand off: " + ended(r));

    LoopCounts counts;
    counts.before_first_cache = r.checkpoints.at(first_cache);
    counts.before_sync = r.checkpoints.at(sync);
    const std::uint32_t copy_end = constant(map, "LOADER_VARS_START");
    // A copied range of 7,424 bytes makes 1,856 words and, if lines were 16 bytes, 464 lines.
    counts.words_copied = (copy_end - LOADER_LINK_ADDR) / 4;
    counts.startup_lines = (copy_end - LOADER_LINK_ADDR) / CACHE_LINE_SIZE;
    for (const auto& [name, count] : r.routine_instructions)
        if (phase_of(name) == Phase::writeback) counts.writeback += count;
    const Symbol* size_var = map.find("kernel_size");
    if (!size_var) throw std::runtime_error(map_path + ": no kernel_size variable");
    const std::uint32_t size = board.read_word(size_var->address);
    const std::uint32_t line_mask = ~(CACHE_LINE_SIZE - 1u);
    // Masks the addresses of the first and last byte down to their lines, so a partly used line
    // counts as a whole one. With 16-byte lines and an aligned start, 32 bytes cover 2 lines and
    // 33 bytes cover 3.
    const std::uint32_t first = KERNEL_LOAD_ADDR & line_mask, last = (KERNEL_LOAD_ADDR + size - 1) & line_mask;
    counts.kernel_lines = (last - first) / CACHE_LINE_SIZE + 1;
    return counts;
}

// Verdicts use the raw values, while the texts are rounded. A ratio of 0.850004 is shown as
// 0.85000 and still misses a limit of 0.85.
std::vector<GoalCheck> check_goals(const ReferenceFigures& figures, const Goals& goals) {
    std::vector<GoalCheck> checks;
    for (const auto& [payload, ratio] : figures.ratios)
        checks.push_back({"whole boot / bare SDK decoder -O2, " + payload, fixed(ratio, 5),
                          "<= " + fixed(goals.max_ratio, 2), ratio <= goals.max_ratio});
    checks.push_back({"loader code bytes", grouped(figures.code_bytes), "<= " + grouped(goals.max_code_bytes),
                      figures.code_bytes <= goals.max_code_bytes});
    checks.push_back({"deepest stack use, bytes", grouped(figures.stack_bytes), "< " + grouped(goals.stack_limit),
                      figures.stack_bytes < goals.stack_limit});
    // Tests whether a time is present, not whether it is nonzero.
    if (figures.boot_seconds)
        checks.push_back({"plain boot, wall time", fixed(*figures.boot_seconds, 2) + " s",
                          "< " + fixed(goals.boot_seconds_limit, 0) + " s",
                          *figures.boot_seconds < goals.boot_seconds_limit});
    return checks;
}

// snprintf never writes past the buffer; a text longer than 63 characters would be cut.
std::string fixed(double v, int decimals) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, v);
    return buffer;
}

std::string grouped(std::uint64_t n) {
    std::string digits = std::to_string(n), out;
    for (std::size_t i = 0; i < digits.size(); i++) {
        // Puts a comma where the digits still to come are a multiple of three, except at the
        // start. For 1234 that is at i = 1, giving "1,234"; 123 gets none.
        if (i && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

}  // namespace korvane::bench
