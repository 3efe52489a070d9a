// The profiler's checkpoints and routine totals.
#include "board/profiler.h"

namespace korvane {

void Profiler::arm(const std::vector<std::uint32_t>& checkpoints, const SymbolMap* map) {
    pending_.clear();
    // An address reached in an earlier run already has its count and is not armed again, so the
    // first arrival stands.
    for (std::uint32_t cp : checkpoints)
        if (!checkpoints_.count(cp)) pending_.push_back(cp);
    map_ = map;
    // One counter per routine, at the same index as in the map's routines(); attribute and
    // routine_totals rely on that.
    if (map_) routine_counts_.assign(map_->routines().size(), 0);
    unattributed_ = 0;
}

void Profiler::record_checkpoints(std::uint32_t addr, std::uint32_t size, std::uint64_t instructions) {
    for (auto it = pending_.begin(); it != pending_.end();) {
        if (*it >= addr && *it - addr < size) {
            // Instructions are 4 bytes: a block at 0x1000 entered after 500 instructions gives a
            // checkpoint at 0x1008 the count 502.
            checkpoints_[*it] = instructions + (*it - addr) / 4;
            it = pending_.erase(it);
        } else {
            ++it;
        }
    }
}

std::map<std::string, std::uint64_t> Profiler::routine_totals() const {
    std::map<std::string, std::uint64_t> totals;
    if (!map_) return totals;
    const auto& routines = map_->routines();
    for (std::size_t i = 0; i < routines.size(); ++i)
        if (routine_counts_[i]) totals[routines[i].name] += routine_counts_[i];
    if (unattributed_) totals["(outside the map)"] = unattributed_;
    return totals;
}

}  // namespace korvane
