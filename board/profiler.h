// The profiler: the instruction count at the first arrival at chosen
// addresses (checkpoints), and the instructions of each of the map's
// routines (whole blocks go to the routine that holds their first one).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "board/symbol_map.h"

namespace korvane {

class Profiler {
public:
    // For one run: the checkpoints not reached yet, and routine totals
    // against `map` when it is set.
    void arm(const std::vector<std::uint32_t>& checkpoints, const SymbolMap* map);

    // A block of `size` bytes at `addr` runs after `instructions`.
    void checkpoints_in(std::uint32_t addr, std::uint32_t size, std::uint64_t instructions) {
        if (!pending_.empty()) record_checkpoints(addr, size, instructions);
    }
    // `routine_of` names the routine that holds an address (or nullptr).
    template <typename RoutineOf>
    void attribute(std::uint32_t addr, std::uint32_t count, RoutineOf routine_of) {
        if (!map_) return;
        auto it = block_routine_.find(addr);
        if (it == block_routine_.end()) {
            const Symbol* s = routine_of(addr);
            int index = s ? static_cast<int>(s - map_->routines().data()) : -1;
            it = block_routine_.emplace(addr, index).first;
        }
        if (it->second < 0)
            unattributed_ += count;
        else
            routine_counts_[it->second] += count;
    }
    // The routines' names change with the loader's stage.
    void forget_blocks() { block_routine_.clear(); }

    const std::map<std::uint32_t, std::uint64_t>& checkpoints() const { return checkpoints_; }
    // This run's totals by routine name, "(outside the map)" for the rest.
    std::map<std::string, std::uint64_t> routine_totals() const;

private:
    void record_checkpoints(std::uint32_t addr, std::uint32_t size, std::uint64_t instructions);

    std::vector<std::uint32_t> pending_;
    std::map<std::uint32_t, std::uint64_t> checkpoints_;  // kept across runs
    const SymbolMap* map_ = nullptr;
    std::vector<std::uint64_t> routine_counts_;
    std::uint64_t unattributed_ = 0;
    std::unordered_map<std::uint32_t, int> block_routine_;
};

}  // namespace korvane
