// The board's UART: a 16550-compatible transmitter in the system-on-chip.
//
// The boot monitor has already set the line up; the loader only writes
// characters and polls the line status.  Each register is one 32-bit word
// at a 4-byte stride, reached through uncached kseg1, and is always accessed
// as a whole word.
#pragma once

#include <cstdint>

namespace uart {

// Physical 0x18020000 seen through kseg1, so no access is cached.
constexpr std::uint32_t UART_BASE = 0xB8020000;
// Transmit holding register (16550 register 0): the character in bits 7..0.
constexpr std::uint32_t THR = 0x00;
// Line status register (16550 register 5).
constexpr std::uint32_t LSR = 0x14;
// LSR bit 5: the transmit holding register can take a character.
constexpr std::uint32_t THRE = 0x20;

constexpr std::uint32_t LF = 0x0A;
constexpr std::uint32_t CR = 0x0D;

// One whole-word load from a device register.
inline std::uint32_t read32(std::uint32_t address) {
    return *reinterpret_cast<volatile const std::uint32_t*>(static_cast<std::uintptr_t>(address));
}

// One whole-word store to a device register.
inline void write32(std::uint32_t address, std::uint32_t value) {
    *reinterpret_cast<volatile std::uint32_t*>(static_cast<std::uintptr_t>(address)) = value;
}

}  // namespace uart
