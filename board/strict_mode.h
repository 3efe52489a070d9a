// Strict mode: the loader's memory map, from the image's map and the stream
// header in the loaded image, and the checker that holds every RAM load,
// store and fetch of the loader to what it owns at its stage:
//   - the start-up (before loader_run) may write only the relocated copy
//     with its fill and the variables;
//   - once loader_run runs, the loader writes the kernel's kernel_size bytes
//     from KERNEL_LOAD_ADDR, the variables, the stack and the workspace, and
//     reads its relocated copy up to the stream's end, the variables, the
//     stack, the workspace and the kernel bytes written so far (the output
//     is the decoder's dictionary; above the highest byte written lies the
//     stale loaded copy); it executes only the relocated copy's code.
// From the hand-off on nothing is checked.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "board/block_tracker.h"
#include "board/boot_monitor.h"
#include "board/cpu.h"
#include "board/loader_stage.h"
#include "board/memory.h"
#include "board/symbol_map.h"

namespace korvane {

// The loader's memory map as strict mode enforces it: the link-time
// constants from the map, and the kernel size and workspace length from the
// stream header in the loaded image.  Areas are [start, end) in kseg0.
struct MemoryMap {
    std::uint32_t kernel = 0;         // KERNEL_LOAD_ADDR
    std::uint32_t kernel_end = 0;     // kernel + kernel_size; kernel when the loader refuses the size
    std::uint32_t link = 0;           // LOADER_LINK_ADDR: the relocated copy
    std::uint32_t stream_start = 0;   // LOADER_STREAM_START
    std::uint32_t stream_end = 0;     // LOADER_STREAM_END: end of the image
    std::uint32_t vars_start = 0;     // LOADER_VARS_START
    std::uint32_t vars_end = 0;       // LOADER_VARS_END: bottom of the stack
    std::uint32_t stack_top = 0;      // LOADER_STACK_TOP
    std::uint32_t workspace = 0;      // LOADER_WORKSPACE_ADDR
    std::uint32_t workspace_end = 0;  // workspace when the properties byte is refused
    std::uint32_t loader_run = 0;     // the main routine, at its link address
    // The header's low size word, when the loader takes it (1..0x17A0000,
    // high half 0, all 13 bytes present), else 0.
    std::uint32_t kernel_size = 0;
    std::optional<std::uint8_t> properties;  // absent for an empty stream
};

// Throws BoardError without a map, or when the map lacks one of the
// LOADER_* constants or loader_run, or when they are out of order.
MemoryMap derive_memory_map(const SymbolMap* map, const Memory& memory, const LoadedImage& image);

// An access that the loader does not own: the instruction that made it
// (when found in the block) and what it was.
struct Violation {
    std::optional<std::uint32_t> pc;
    std::string what;
};

class StrictChecker {
public:
    explicit StrictChecker(const MemoryMap& map) : map_(map), frontier_(map.kernel) {}

    // A block of the loader at `va` is about to run.
    bool fetch_allowed(std::uint32_t va) const {
        std::uint32_t a = Memory::kseg0_view(va);
        return Memory::in_rom(va) || (a >= map_.link && a < map_.stream_start);
    }
    std::string fetch_violation(std::uint32_t va, Stage stage) const;

    // A RAM load or store through kseg0 or kseg1 by the current block.
    std::optional<Violation> check(bool store, std::uint32_t va, int size, std::int64_t value, Stage stage,
                                   const BlockTracker& block, const Memory& memory, const Cpu& cpu) {
        if (stage == Stage::kernel || !Memory::in_kseg01(va)) return std::nullopt;
        if ((va & ~board_map::segment_mask) >= memory.ram_size()) return std::nullopt;  // unmapped: a fault anyway
        std::uint32_t a = Memory::kseg0_view(va);
        std::uint32_t end = a + static_cast<std::uint32_t>(size);
        bool kernel_store = store && stage == Stage::loader && a >= map_.kernel && end <= map_.kernel_end;
        if (owned(store, a, end, stage) && !(kernel_store && end > frontier_ && size == 4 && a % 4 == 0)) {
            if (kernel_store && end > frontier_) frontier_ = end;
            return std::nullopt;
        }
        return check_closely(store, va, size, value, stage, block, memory, cpu);
    }

    const MemoryMap& map() const { return map_; }

private:
    // Whether the loader owns [a, end) (kseg0) for this access at this stage.
    // The kernel's bytes and the workspace take nearly all accesses.
    bool owned(bool store, std::uint32_t a, std::uint32_t end, Stage stage) const {
        const MemoryMap& m = map_;
        if (stage == Stage::startup) return !store || (a >= m.link && end <= m.vars_end);
        if (a >= m.workspace && end <= m.workspace_end) return true;
        if (store) {
            if (a >= m.kernel && end <= m.kernel_end) return true;
            return a >= m.vars_start && end <= m.stack_top;
        }
        if (a >= m.kernel && end <= frontier_) return true;
        if (a >= m.link && end <= m.stream_end) return true;
        return a >= m.vars_start && end <= m.stack_top;
    }
    std::optional<Violation> check_closely(bool store, std::uint32_t va, int size, std::int64_t value, Stage stage,
                                           const BlockTracker& block, const Memory& memory, const Cpu& cpu);
    std::string area_of(std::uint32_t a, bool store, Stage stage) const;

    MemoryMap map_;
    // One past the highest kernel byte written so far.
    std::uint32_t frontier_;
};

}  // namespace korvane
