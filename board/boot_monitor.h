// The boot monitor: places an ELF or raw image in RAM, and its stub in the
// boot ROM that sets Config and Status and jumps to the image's entry with
// the boot arguments in a0..a3.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "board/memory.h"

namespace korvane {

// Where the monitor placed the image, and where it enters it.
struct LoadedImage {
    std::uint32_t address = 0, size = 0, entry = 0;
    bool holds(std::uint32_t va) const { return va >= address && va - address < size; }
};

namespace boot_rom {
// The monitor's stub, and a one-instruction probe that reads Config into k0
// (Unicorn has no register id for it).
constexpr std::uint32_t stub = board_map::boot_rom + 0x000;
constexpr std::uint32_t config_probe = board_map::boot_rom + 0x100;
}  // namespace boot_rom

// An ELF32 big-endian MIPS executable with one PT_LOAD, placed at its
// p_vaddr and entered at e_entry.  Throws BoardError naming `name`.
LoadedImage load_elf(Memory& memory, const std::vector<std::uint8_t>& bytes, const std::string& name);
// A raw image at any word-aligned kseg0/kseg1 address, entered at its first byte.
LoadedImage load_raw(Memory& memory, const std::vector<std::uint8_t>& bytes, std::uint32_t address);

// Writes the stub (Config, Status, ehb, jump to `entry`) and the probe into
// the ROM words.
void write_boot_rom(Memory& memory, std::uint32_t entry_config, std::uint32_t entry_status,
                    std::uint32_t entry);

}  // namespace korvane
