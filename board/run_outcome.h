// How a run ends: the hand-off to the kernel, a halt (a loop that changes
// nothing), a fault, a timeout (wall clock or instruction limit) or a stop
// at a requested address; and the detectors of each.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "board/cpu.h"
#include "board/memory.h"
#include "image/constants.h"

namespace korvane {

enum class Outcome { handoff, halt, fault, timeout, stopped };
const char* outcome_name(Outcome outcome);

// The reason the hooks stopped the emulation; the first reason stands.
class RunEnd {
public:
    // False when the run already has its end.
    bool set(Outcome outcome, std::uint32_t pc, std::string text) {
        if (outcome_) return false;
        outcome_ = outcome;
        pc_ = pc;
        text_ = std::move(text);
        return true;
    }
    void clear() { outcome_.reset(); }
    bool ended() const { return outcome_.has_value(); }
    const std::optional<Outcome>& outcome() const { return outcome_; }
    std::uint32_t pc() const { return pc_; }
    const std::string& text() const { return text_; }

private:
    std::optional<Outcome> outcome_;
    std::uint32_t pc_ = 0;
    std::string text_;
};

// The hand-off: control reaches the kernel's first byte from the relocated
// copy of the loader.
inline bool is_handoff(std::uint32_t addr, std::uint32_t previous_block) {
    return addr == KERNEL_LOAD_ADDR && previous_block >= LOADER_LINK_ADDR && !Memory::in_rom(previous_block);
}

// A halt: the same block again and again with no register changing between
// two snapshots of the registers.  A loop that keeps changing them is
// looked at less and less often.
class HaltDetector {
public:
    // The block that ran last runs again.  `arrival()` gives the instruction
    // count when control first reached it; `device_settled()` is false while
    // a device may still change what the loop sees.  True for a halt, with
    // spin_entry() set.  Tight loops come here on every turn: the snapshot
    // is taken only now and then.
    template <typename Arrival, typename DeviceSettled>
    bool repeats(Arrival arrival, DeviceSettled device_settled, const Cpu& cpu) {
        if (repeats_++ == 0) spin_entry_ = arrival();
        if (repeats_ != next_snapshot_) return false;
        return unchanged_since_snapshot(device_settled(), cpu);
    }
    // Another block runs.
    void moved_on() {
        repeats_ = 0;
        next_snapshot_ = first_snapshot;
        snapshot_interval_ = first_snapshot;
        have_snapshot_ = false;
    }
    // The instructions executed before the spin was first entered.
    std::uint64_t spin_entry() const { return spin_entry_; }

private:
    bool unchanged_since_snapshot(bool device_settled, const Cpu& cpu);

    static constexpr std::uint64_t first_snapshot = 256;
    static constexpr std::uint64_t max_snapshot_interval = 1 << 16;
    std::uint64_t repeats_ = 0, spin_entry_ = 0;
    std::uint64_t next_snapshot_ = first_snapshot, snapshot_interval_ = first_snapshot;
    bool have_snapshot_ = false;
    Cpu::State snapshot_{};
};

// The wall-clock and instruction limits of one run, and its progress reports.
class RunLimits {
public:
    using Clock = std::chrono::steady_clock;
    using Progress = std::function<void(std::uint64_t instructions, double seconds)>;
    // A limit of 0 is none.
    void arm(Clock::time_point start, double timeout_seconds, std::uint64_t instruction_limit, Progress progress);
    enum class Limit { none, instructions, wall_clock };
    // Whether the run must end before a block runs, after `instructions`.
    // The limit is looked at once per translated block, so a run may pass
    // it by the rest of a block.  The clock is read only every
    // clock_check_blocks blocks.
    Limit reached(std::uint64_t instructions) {
        if (instruction_limit_ && instructions >= instruction_limit_) return Limit::instructions;
        if (reads_clock_ && ++clock_blocks_ >= clock_check_blocks) {
            clock_blocks_ = 0;
            return check_clock(instructions);
        }
        return Limit::none;
    }
    std::string describe(Limit limit, std::uint64_t instructions) const;

private:
    Limit check_clock(std::uint64_t instructions);

    static constexpr std::uint64_t clock_check_blocks = 1 << 16;
    bool has_deadline_ = false, reads_clock_ = false;
    Clock::time_point start_, deadline_, next_progress_;
    Progress progress_;
    std::uint64_t clock_blocks_ = 0, instruction_limit_ = 0;
};

}  // namespace korvane
