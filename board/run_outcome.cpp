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

bool HaltDetector::repeats(std::uint64_t arrival, bool device_settled, const Cpu& cpu) {
    if (repeats_++ == 0) spin_entry_ = arrival;
    if (repeats_ != next_snapshot_) return false;
    Cpu::State now{};
    cpu.read_state(now);
    if (have_snapshot_ && now == snapshot_ && device_settled) return true;
    if (have_snapshot_) snapshot_interval_ = std::min(snapshot_interval_ * 2, max_snapshot_interval);
    next_snapshot_ = repeats_ + snapshot_interval_;
    snapshot_ = now;
    have_snapshot_ = true;
    return false;
}

void RunLimits::arm(Clock::time_point start, double timeout_seconds, std::uint64_t instruction_limit) {
    has_deadline_ = timeout_seconds > 0;
    if (has_deadline_)
        deadline_ = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(timeout_seconds));
    clock_blocks_ = 0;
    instruction_limit_ = instruction_limit;
}

}  // namespace korvane
