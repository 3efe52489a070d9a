// The texts of the board's faults, and the instructions that caused them.
#include "board/faults.h"

#include "board/mips.h"
#include "board/uart_device.h"

namespace korvane {

// Describes a failed access or exception as a text plus, where it can be found, the address of the
// instruction. The unmapped and UART cases know the address touched and search the current block
// for a matching access, while an exception brings only its number and has to be worked out from
// the block and the registers. They must therefore run while the registers still hold what the
// faulting instruction used. A search that finds nothing leaves pc empty, and the text still
// stands.
Fault exception_fault(std::uint32_t intno, const BlockTracker& block, const Memory& memory, const Cpu& cpu) {
    Fault f{std::nullopt, "exception " + std::to_string(intno) + " (" + exception_name(intno) + ")"};
    bool store = intno == mips_exception::address_error_store;
    if (intno == mips_exception::address_error_load || store) {
        // Instructions are word-aligned, so a block starting at, say, 0x81800002 means the jump
        // target was bad and no data access is to blame.
        if (block.addr() & 3) {
            f.text += ": instruction fetch from misaligned address " + hex32(block.addr());
            f.pc = block.addr();
        } else {
            f.pc = block.find_access(std::nullopt, store, memory, cpu);
            if (f.pc) {
                std::uint32_t w = 0;
                memory.fetch(*f.pc, w);
                // The exception does not give the data address, so it is rebuilt from the
                // instruction: base 0x81800000 with offset 6 gives 81800006. The width lookup
                // below relies on the word found being a load or store.
                std::uint32_t ea = cpu.gpr(mips::field_rs(w)) + static_cast<std::uint32_t>(mips::field_imm(w));
                f.text += ": misaligned " + std::to_string(mips::memory_op(w)->width) + "-byte " +
                          (store ? "store to " : "load from ") + hex32(ea);
            }
        }
    } else if (block.size()) {
        // These exceptions end the translated block: the last instruction raised it.
        f.pc = block.addr() + block.size() - 4;
    }
    return f;
}

Fault unmapped_access_fault(uc_mem_type type, std::uint32_t a, int size, std::int64_t value,
                            const BlockTracker& block, const Memory& memory, const Cpu& cpu) {
    switch (type) {
        case UC_MEM_WRITE_PROT:
            return {block.find_access(a, true, memory, cpu),
                    std::to_string(size) + "-byte write to the boot ROM at " + hex32(a)};
        case UC_MEM_WRITE_UNMAPPED:
            return {block.find_access(a, true, memory, cpu),
                    std::to_string(size) + "-byte write of " + hex32(static_cast<std::uint32_t>(value)) +
                        " to unmapped address " + hex32(a)};
        // Whatever is not one of the two write kinds is worded and searched for as a read, so
        // another kind of write would need its own case.
        default:
            return {block.find_access(a, false, memory, cpu),
                    std::to_string(size) + "-byte read from unmapped address " + hex32(a)};
    }
}

Fault uart_refusal_fault(bool store, std::uint64_t offset, unsigned size, const BlockTracker& block,
                         const Memory& memory, const Cpu& cpu) {
    std::uint32_t a = board_map::uart_base + static_cast<std::uint32_t>(offset);
    // hex32 gives eight digits and substr(6) keeps the last two: offset 0x14 becomes "00000014"
    // and prints as 0x14.
    return {block.find_access(a, store, memory, cpu),
            std::string("UART: ") + std::to_string(size) + "-byte " + (store ? "store to" : "load from") +
                " offset 0x" + hex32(static_cast<std::uint32_t>(offset)).substr(6) + " (" +
                UartDevice::register_name(offset) + ") is not allowed"};
}

}  // namespace korvane
