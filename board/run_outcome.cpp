// The halt detector and the run's limits.
#include "board/run_outcome.h"

#include <algorithm>

namespace korvane {

const char* outcome_name(Outcome outcome) {
    switch (outcome) {
        case Outcome::handoff: return "handoff";
        case Outcome::halt: return "halt";
        case Outcome::fault: return "fault";
        case Outcome::timeout: return "timeout";
        case Outcome::stopped: return "stopped";
    }
    return "?";
}

// Equal registers are a halt only when the device has settled. Otherwise the present state becomes
// the new snapshot and the loop is looked at again later.
bool HaltDetector::unchanged_since_snapshot(bool device_settled, const Cpu& cpu) {
    Cpu::State now{};
    cpu.read_state(now);
    if (have_snapshot_ && now == snapshot_ && device_settled) return true;
    // The interval doubles only after a comparison has failed, so a loop that keeps changing is
    // looked at on repeats 256, 512, 1024, 2048 and so on, until the gap reaches 65536.
    if (have_snapshot_) snapshot_interval_ = std::min(snapshot_interval_ * 2, max_snapshot_interval);
    next_snapshot_ = repeats_ + snapshot_interval_;
    snapshot_ = now;
    have_snapshot_ = true;
    return false;
}

void RunLimits::arm(Clock::time_point start, double timeout_seconds, std::uint64_t instruction_limit,
                    Progress progress) {
    start_ = start;
    has_deadline_ = timeout_seconds > 0;
    if (has_deadline_)
        deadline_ = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(timeout_seconds));
    progress_ = std::move(progress);
    next_progress_ = start + std::chrono::seconds(1);
    // Progress needs the clock even without a deadline; with neither, reached never reads it.
    reads_clock_ = has_deadline_ || progress_;
    clock_blocks_ = 0;
    instruction_limit_ = instruction_limit;
}

std::string RunLimits::describe(Limit limit, std::uint64_t instructions) const {
    if (limit == Limit::wall_clock) return "wall-clock limit reached";
    return "instruction limit of " + std::to_string(instruction_limit_) + " reached after " +
           std::to_string(instructions) + " instructions (counted in whole translated blocks)";
}

RunLimits::Limit RunLimits::check_clock(std::uint64_t instructions) {
    Clock::time_point now = Clock::now();
    // The deadline comes first, so a run that is over time sends no further progress report.
    if (has_deadline_ && now >= deadline_) return Limit::wall_clock;
    if (progress_ && now >= next_progress_) {
        // Counted from now, not from the time that was due, so a long gap brings one report and
        // not a burst.
        next_progress_ = now + std::chrono::seconds(1);
        progress_(instructions, std::chrono::duration<double>(now - start_).count());
    }
    return Limit::none;
}

}  // namespace korvane
