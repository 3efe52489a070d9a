// The code tracer: finds the image's cache, mtc0, mfc0, ehb and sync
// instructions, records the CP0 writes, barriers and cache operations as
// they run, and makes mfc0 Status / Config return chosen values.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <vector>

#include "board/boot_monitor.h"
#include "board/cpu.h"
#include "board/memory.h"
#include "board/symbol_map.h"

namespace korvane {

struct CacheOp {
    std::uint32_t op;       // the cache instruction's 5-bit operation
    std::uint32_t address;  // base + offset
    std::uint32_t pc;
    bool operator==(const CacheOp& o) const {
        return op == o.op && address == o.address && pc == o.pc;
    }
};

struct TraceEvent {
    enum Kind { cache, mtc0, ehb, sync } kind;
    std::uint32_t pc = 0;
    // cache: op, address.  mtc0: reg, select, value written.
    std::uint32_t op = 0, address = 0;
    unsigned reg = 0, select = 0;
    std::uint32_t value = 0;
};

class CodeTracer {
public:
    // Values that `mfc0 Status` / `mfc0 Config` (select 0) return instead of
    // the register, where set.
    CodeTracer(std::optional<std::uint32_t> status_read, std::optional<std::uint32_t> config_read)
        : status_read_(status_read), config_read_(config_read) {}

    // The addresses to hook: each traced instruction of the image's code
    // (up to the map's loader_texts, else its first 64 KiB), and the one
    // after an mfc0 that gets a substitute, in the loaded copy and at the
    // same offsets from `relocated`.
    std::set<std::uint32_t> scan(const Memory& memory, const LoadedImage& image, const SymbolMap* map,
                                 std::uint32_t relocated) const;

    // Records the traced instruction at `pc`, about to run.
    void on_instruction(std::uint32_t pc, const Memory& memory, const Cpu& cpu);
    // Puts a pending mfc0 substitute in place, once the mfc0 has run.
    void apply_substitution(std::uint32_t pc, Cpu& cpu) {
        if (substitute_ && pc == substitute_pc_) {
            substitute_ = false;
            cpu.set_gpr(substitute_reg_, substitute_value_);
        }
    }

    const std::vector<TraceEvent>& events() const { return events_; }
    const std::vector<CacheOp>& cache_ops() const { return cache_ops_; }
    // The last value an mtc0 wrote to Config, select 0.
    std::optional<std::uint32_t> config_written() const { return config_written_; }

private:
    std::optional<std::uint32_t> substitute_for(std::uint32_t word) const;

    std::optional<std::uint32_t> status_read_, config_read_;
    std::vector<TraceEvent> events_;
    std::vector<CacheOp> cache_ops_;
    std::optional<std::uint32_t> config_written_;
    bool substitute_ = false;
    std::uint32_t substitute_pc_ = 0;
    unsigned substitute_reg_ = 0;
    std::uint32_t substitute_value_ = 0;
};

}  // namespace korvane
