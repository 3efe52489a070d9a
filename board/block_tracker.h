// Where the guest is: the translated block that runs now and the one before
// it, and the count of guest instructions executed.  Unicorn reports a data
// access or an exception without the exact pc; the tracker finds the
// instruction of the block that made it.
#pragma once

#include <cstdint>
#include <optional>

#include "board/cpu.h"
#include "board/memory.h"

namespace korvane {

class BlockTracker {
public:
    // A block of the monitor's stub: counted apart from the image's.
    void enter_monitor_block(std::uint32_t addr, std::uint32_t size) {
        monitor_instructions += size / 4;
        earlier_size_ = 0;
        addr_ = addr;
        size_ = size;
    }
    void enter(std::uint32_t addr, std::uint32_t size) {
        earlier_addr_ = addr_;
        earlier_size_ = size_;
        earlier_start_count_ = start_count_;
        start_count_ = instructions;
        instructions += size / 4;
        addr_ = addr;
        size_ = size;
    }

    std::uint32_t addr() const { return addr_; }
    std::uint32_t size() const { return size_; }
    bool holds(std::uint32_t pc) const { return pc >= addr_ && pc < addr_ + size_; }
    // Sets the count to the instructions before `pc` of the current block
    // (when it lies in it): the run ends before `pc` runs.
    void count_up_to(std::uint32_t pc) {
        if (holds(pc)) instructions = start_count_ + (pc - addr_) / 4;
    }
    // The count when the fetch of the current block ended: every instruction
    // of it ran.
    void count_whole_block() { instructions = start_count_ + size_ / 4; }
    // The instructions executed before control first reached `addr`, coming
    // either into a block of its own or from inside the block before.
    std::uint64_t arrival_count(std::uint32_t addr) const {
        return addr >= earlier_addr_ && addr - earlier_addr_ < earlier_size_
                   ? earlier_start_count_ + (addr - earlier_addr_) / 4
                   : start_count_;
    }

    // The instruction of the current block that made an access to `address`
    // (or, with address unset, a misaligned one), using the registers as
    // they are now: the instructions before it have run, it and those after
    // it have not.
    std::optional<std::uint32_t> find_access(std::optional<std::uint32_t> address, std::optional<bool> store,
                                             const Memory& memory, const Cpu& cpu) const;

    // Guest instructions, the monitor's stub not included, and the stub's.
    std::uint64_t instructions = 0, monitor_instructions = 0;

private:
    std::uint32_t addr_ = 0, size_ = 0;
    std::uint64_t start_count_ = 0;
    std::uint32_t earlier_addr_ = 0, earlier_size_ = 0;
    std::uint64_t earlier_start_count_ = 0;
};

}  // namespace korvane
