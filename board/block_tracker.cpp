// Finding the instruction of a block that made a data access.
#include "board/block_tracker.h"

#include "board/mips.h"

namespace korvane {

// Walks the current block in address order, recomputes the effective address of its loads and
// stores from the live registers and returns the first pc that fits, or nullopt.
std::optional<std::uint32_t> BlockTracker::find_access(std::optional<std::uint32_t> address,
                                                       std::optional<bool> store, const Memory& memory,
                                                       const Cpu& cpu) const {
    using namespace mips;
    for (std::uint32_t pc = addr_; pc < addr_ + size_; pc += 4) {
        std::uint32_t w = 0;
        if (!memory.fetch(pc, w)) break;
        auto op = memory_op(w);
        if (!op || (store && op->store != *store)) continue;
        std::uint32_t ea = cpu.gpr(field_rs(w)) + static_cast<std::uint32_t>(field_imm(w));
        if (address) {
            // Partial-word operations match on the containing word: an effective address of
            // 0x80001003 fits a reported 0x80001000.
            bool same = op->partial_word ? (ea & ~3u) == (*address & ~3u) : ea == *address;
            if (same) return pc;
        } else if (!op->partial_word && ea % op->width != 0) {
            return pc;
        }
    }
    return std::nullopt;
}

}  // namespace korvane
