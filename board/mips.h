// MIPS32 instruction fields, the forms the board looks for in an image's
// code, the few it assembles for the boot ROM, and CP0 register numbers.
#pragma once

#include <cstdint>
#include <optional>

namespace korvane {

// CP0 register numbers as the trace reports them.
namespace cp0 {
constexpr unsigned count = 9;
constexpr unsigned compare = 11;
constexpr unsigned status = 12;
constexpr unsigned cause = 13;
constexpr unsigned config = 16;
constexpr unsigned watch_lo = 18;
constexpr unsigned watch_hi = 19;
}  // namespace cp0

namespace mips {

constexpr unsigned reg_t0 = 8, reg_k0 = 26, reg_sp = 29, reg_ra = 31;
constexpr unsigned reg_a0 = 4;

inline unsigned opcode(std::uint32_t w) { return w >> 26; }
inline unsigned field_rs(std::uint32_t w) { return (w >> 21) & 31; }
inline unsigned field_rt(std::uint32_t w) { return (w >> 16) & 31; }
inline unsigned field_rd(std::uint32_t w) { return (w >> 11) & 31; }
inline unsigned field_sel(std::uint32_t w) { return w & 7; }
inline std::int32_t field_imm(std::uint32_t w) { return static_cast<std::int16_t>(w & 0xFFFF); }

constexpr unsigned op_cache = 0x2F;
constexpr unsigned op_lwl = 0x22, op_swl = 0x2A;
constexpr std::uint32_t ehb_word = 0x000000C0, nop_word = 0;

inline bool is_cache(std::uint32_t w) { return opcode(w) == op_cache; }
inline bool is_mtc0(std::uint32_t w) { return (w & 0xFFE007F8) == 0x40800000; }
inline bool is_mfc0(std::uint32_t w) { return (w & 0xFFE007F8) == 0x40000000; }
inline bool is_ehb(std::uint32_t w) { return w == ehb_word; }
inline bool is_sync(std::uint32_t w) { return (w & 0xFFFFF83F) == 0x0000000F; }

// A load or store: its width, and whether it is one of the unaligned word
// forms (lwl, lwr, swl, swr), which touch the word that holds the address.
struct MemoryOp {
    bool store;
    unsigned width;
    bool partial_word;
};
inline std::optional<MemoryOp> memory_op(std::uint32_t w) {
    switch (opcode(w)) {
        case 0x20: case 0x24: return MemoryOp{false, 1, false};  // lb, lbu
        case 0x21: case 0x25: return MemoryOp{false, 2, false};  // lh, lhu
        case 0x23: case 0x30: return MemoryOp{false, 4, false};  // lw, ll
        case 0x22: case 0x26: return MemoryOp{false, 4, true};   // lwl, lwr
        case 0x28: return MemoryOp{true, 1, false};              // sb
        case 0x29: return MemoryOp{true, 2, false};              // sh
        case 0x2B: case 0x38: return MemoryOp{true, 4, false};   // sw, sc
        case 0x2A: case 0x2E: return MemoryOp{true, 4, true};    // swl, swr
        default: return std::nullopt;
    }
}

// The instructions of the boot monitor's stub.
inline std::uint32_t lui(unsigned rt, std::uint32_t value) { return 0x3C000000 | rt << 16 | (value >> 16); }
inline std::uint32_t ori(unsigned rt, std::uint32_t value) {
    return 0x34000000 | rt << 21 | rt << 16 | (value & 0xFFFF);
}
inline std::uint32_t mtc0(unsigned rt, unsigned rd) { return 0x40800000 | rt << 16 | rd << 11; }
inline std::uint32_t mfc0(unsigned rt, unsigned rd) { return 0x40000000 | rt << 16 | rd << 11; }
inline std::uint32_t jr(unsigned rs) { return 0x00000008 | rs << 21; }
inline std::uint32_t clear(unsigned rd) { return 0x00000021 | rd << 11; }  // addu rd, zero, zero

}  // namespace mips
}  // namespace korvane
