// The emulated board: a MIPS32 24Kc core (big-endian) on Unicorn, standing in
// for the AR7XXX/AR9XXX system-on-chip that the loader boots on.
//
// What the board has:
//   - RAM from physical 0 (64 MiB by default), reached through kseg0
//     (0x80000000, cached) and kseg1 (0xA0000000, uncached).  Both segments
//     are windows onto the same bytes: the core strips the segment bits, as
//     the hardware does.  Before anything is loaded every word of RAM holds
//     Board::pattern_word(physical address), so a test can tell what was
//     written from what was left (memory.h).
//   - The UART's register page at 0xB8020000 (physical 0x18020000).  A 32-bit
//     load at offset 0x14 returns the line status register, a 32-bit store at
//     offset 0x00 sends the low 8 bits of the word; every other access is a
//     fault (uart_device.h).
//   - A boot ROM page at 0xBFC00000 holding the monitor's own stub: it writes
//     the entry Config and Status with mtc0 and jumps to the image's entry with
//     the boot arguments in a0..a3 and every other general register 0
//     (boot_monitor.h).
//   - Nothing else: any access outside these areas is a fault.
//
// A run ends in one of five outcomes (run_outcome.h): the hand-off (control
// reaches KERNEL_LOAD_ADDR from code at or above LOADER_LINK_ADDR, the
// relocated copy), a halt (a block spinning in place with no register
// changing), a fault, a timeout (wall clock or guest instruction limit), or a
// stop at a requested address.
//
// Tracing (code_tracer.h): the image's code is scanned when the run starts
// for cache, mtc0, mfc0, ehb and sync instructions, and only those addresses
// are hooked, in the loaded copy and at the same offsets in the relocated
// copy at LOADER_LINK_ADDR.  Everything else runs at full speed with a block
// hook that counts instructions.
//
// Strict mode (BoardConfig::strict, strict_mode.h) enforces the loader's
// memory map while the loader runs, from the loader's map file and the
// stream header in the loaded image.  Any access outside what the loader
// owns at its stage is a fault naming the address, the access, the pc and
// the routine.  The checks are one read and one write hook over the RAM
// segments, removed at the hand-off.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "board/board_error.h"
#include "board/code_tracer.h"
#include "board/memory.h"
#include "board/mips.h"
#include "board/run_outcome.h"
#include "board/strict_mode.h"
#include "board/symbol_map.h"
#include "board/uart_device.h"

namespace korvane {

struct BoardConfig {
    std::uint32_t ram_mib = 64;
    // Boot arguments in a0..a3; distinct words so that a swap shows.
    std::array<std::uint32_t, 4> args = {0x11111111, 0x22222222, 0x33333333, 0x44444444};
    // What the monitor writes to Status and Config before the jump.  The core
    // keeps only the bits it implements (Config: K0 alone is writable).  The
    // defaults are the core's reset state: BEV and ERL set, kseg0 uncached.
    std::uint32_t entry_status = 0x00400004;
    std::uint32_t entry_config = 0x80008482;
    // Values that the image's `mfc0 Status` / `mfc0 Config` return instead of
    // the register, for states the emulated core cannot hold (0xFFFFFFFF).
    std::optional<std::uint32_t> status_read;
    std::optional<std::uint32_t> config_read;
    // Line status: the next loads return lsr_script's values in order, then
    // every load returns lsr_value.
    std::vector<std::uint32_t> lsr_script;
    std::uint32_t lsr_value = 0x60;
    // Enforce the loader's memory map up to the hand-off (needs the map).
    bool strict = false;
};

struct RunOptions {
    // Stop before the instruction at this address runs, on its first arrival.
    std::optional<std::uint32_t> stop_at;
    // Go on past the hand-off into the kernel until it halts, faults or times out.
    bool run_kernel = false;
    // Wall-clock limit of the run (0: none), and a guest instruction limit
    // (0: none); either ends the run with Outcome::timeout.
    double timeout_seconds = 60;
    std::uint64_t instruction_limit = 0;
    // Addresses whose first arrival is recorded in RunResult::checkpoints.
    std::vector<std::uint32_t> checkpoints;
    // Attribute every executed block to the map's routine that holds it.
    bool routine_totals = false;
    // Called about once a second of wall time with the instructions so far
    // and the seconds since the run started.
    std::function<void(std::uint64_t instructions, double seconds)> progress;
};

struct Registers {
    std::array<std::uint32_t, 32> gpr{};
    std::uint32_t pc = 0, hi = 0, lo = 0, status = 0, config = 0;
    std::uint32_t a(unsigned n) const { return gpr[4 + n]; }
    std::uint32_t sp() const { return gpr[29]; }
    std::uint32_t ra() const { return gpr[31]; }
};

struct HandOff {
    std::uint32_t pc = 0;
    std::array<std::uint32_t, 4> args{};
    std::uint32_t sp = 0, ra = 0, status = 0, config = 0;
    std::uint64_t instructions = 0;  // executed before the kernel's first one
};

struct RunResult {
    Outcome outcome = Outcome::fault;
    std::uint32_t pc = 0;       // where the run ended (the faulting instruction, the spin, ...)
    std::string fault;          // what went wrong, for Outcome::fault (also the timeout's cause)
    std::string routine;        // the map's routine that holds pc, where a map is loaded
    std::optional<HandOff> handoff;
    Registers registers;        // at the end of the run
    // Guest instructions executed, the monitor's stub not included.  For a
    // halt: executed before the spin was first entered.
    std::uint64_t instructions = 0;
    std::uint64_t monitor_instructions = 0;
    std::map<std::uint32_t, std::uint64_t> checkpoints;  // address -> instructions before it
    std::map<std::string, std::uint64_t> routine_instructions;
    double seconds = 0;
};

class Board {
public:
    explicit Board(const BoardConfig& config = {});
    ~Board();
    Board(const Board&) = delete;
    Board& operator=(const Board&) = delete;

    // The word that RAM holds at `physical` before anything writes it: a
    // reserved instruction (opcode 0x3B) carrying the word's index, never 0.
    static std::uint32_t pattern_word(std::uint32_t physical) { return Memory::pattern_word(physical); }

    // The boot monitor: places an ELF32 big-endian MIPS executable with one
    // PT_LOAD at its p_vaddr and will enter e_entry; or a raw image at any
    // kseg0/kseg1 address, entered at its first byte.  `name` is used in
    // error messages.
    void load_elf(const std::string& path);
    void load_elf(const std::vector<std::uint8_t>& bytes, const std::string& name);
    void load_raw(const std::vector<std::uint8_t>& bytes, std::uint32_t address);
    void load_map(const std::string& path);
    void set_map(SymbolMap map);
    const SymbolMap* map() const;
    // What the monitor loaded, or nullptr.
    const LoadedImage* image() const;
    // The memory map that strict mode enforces, from the map and the loaded
    // image as they are now; throws BoardError without a map, an image, or
    // one of the map's constants and loader_run, or when they are out of order.
    MemoryMap memory_map() const;

    // Runs from the monitor's stub (first call) or from where the last run
    // stopped (later calls).
    RunResult run(const RunOptions& options = {});

    // Memory through kseg0 or kseg1 addresses; throws outside RAM.
    std::vector<std::uint8_t> read(std::uint32_t address, std::size_t length) const;
    std::uint32_t read_word(std::uint32_t address) const;  // big-endian
    void write(std::uint32_t address, const std::vector<std::uint8_t>& bytes);
    void write_word(std::uint32_t address, std::uint32_t value);
    std::uint32_t ram_size() const;

    Registers registers();
    const std::vector<TraceEvent>& events() const;
    const std::vector<CacheOp>& cache_ops() const;
    const std::vector<std::uint8_t>& console() const;
    std::string console_text() const;
    const std::vector<UartAccess>& uart_accesses() const;
    // Called with every byte the UART sends, as it is sent.
    void on_console_byte(std::function<void(std::uint8_t)> sink);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace korvane
