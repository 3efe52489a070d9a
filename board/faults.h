// What went wrong when the core raises an exception, touches an address
// that nothing answers, or makes an access the UART refuses: the
// instruction that did it (when the block shows it) and the fault's text.
#pragma once

#include <unicorn/unicorn.h>

#include <cstdint>
#include <optional>
#include <string>

#include "board/block_tracker.h"
#include "board/cpu.h"
#include "board/memory.h"

namespace korvane {

struct Fault {
    std::optional<std::uint32_t> pc;  // the faulting instruction, when found in the current block
    std::string text;
};

Fault exception_fault(std::uint32_t intno, const BlockTracker& block, const Memory& memory, const Cpu& cpu);
// A data access to an address outside RAM and the devices, or a store to the boot ROM.
Fault unmapped_access_fault(uc_mem_type type, std::uint32_t address, int size, std::int64_t value,
                            const BlockTracker& block, const Memory& memory, const Cpu& cpu);
Fault uart_refusal_fault(bool store, std::uint64_t offset, unsigned size, const BlockTracker& block,
                         const Memory& memory, const Cpu& cpu);

}  // namespace korvane
