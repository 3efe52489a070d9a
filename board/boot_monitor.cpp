// The boot monitor's image loading and its ROM stub.
#include "board/boot_monitor.h"

#include <algorithm>

#include "board/mips.h"
#include "image/tool/elf32.h"

namespace korvane {

// Places a program in the board's RAM and writes the ROM words that start it. Each loader reports
// where the bytes went, how many there are and where to enter; write_boot_rom then needs that
// entry as an argument, so the image is normally placed first. The ELF loader makes all its checks
// before its first write, so a refused file leaves RAM as it was.
LoadedImage load_elf(Memory& memory, const std::vector<std::uint8_t>& f, const std::string& name) {
    auto fail = [&](const std::string& what) { throw BoardError(name + ": " + what); };
    elf32::Executable elf;
    try {
        elf = elf32::read_executable(f);
    } catch (const elf32::Elf32Error& e) {
        fail(e.what());
    }
    const elf32::Header& h = elf.header;
    if (h.machine != elf32::EM_MIPS) fail("not a MIPS executable (e_machine " + std::to_string(h.machine) + ")");
    if (h.type != elf32::ET_EXEC) fail("not an executable (e_type " + std::to_string(h.type) + ", want 2)");
    int loads = 0;
    elf32::ProgramHeader segment{};
    for (const elf32::ProgramHeader& ph : elf.segments)
        if (ph.type == elf32::PT_LOAD) {
            ++loads;
            segment = ph;
        }
    if (loads != 1) fail(std::to_string(loads) + " loadable segments, want exactly 1");
    // Subtracting avoids a sum that could wrap: offset 0xFFFFFFF0 plus filesz 0x20 is 0x10 in 32
    // bits and would pass. The first test keeps the subtraction itself from going below zero.
    if (segment.offset > f.size() || segment.filesz > f.size() - segment.offset)
        fail("the segment's " + std::to_string(segment.filesz) + " bytes at file offset " +
             std::to_string(segment.offset) + " run past the end of the file (" + std::to_string(f.size()) +
             " bytes)");
    if (segment.memsz < segment.filesz) fail("p_memsz is smaller than p_filesz");
    if (!memory.ram_offset(segment.vaddr, segment.memsz) || segment.vaddr % 4)
        fail("the segment at " + hex32(segment.vaddr) + " (" + std::to_string(segment.memsz) +
             " bytes) does not lie word-aligned in RAM (" + std::to_string(memory.ram_size()) + " bytes)");
    if (!memory.ram_offset(h.entry, 4) || h.entry % 4) fail("the entry " + hex32(h.entry) + " does not lie in RAM");
    memory.write(segment.vaddr, f.data() + segment.offset, segment.filesz);
    // Zeroes the part of the segment the file does not hold: filesz 0x100 and memsz 0x180 clear
    // 0x80 bytes from vaddr + 0x100. The p_memsz check above keeps this count from wrapping.
    memory.fill(segment.vaddr + segment.filesz, 0, segment.memsz - segment.filesz);
    // The size is filesz, not memsz, so holds() is false for the zeroed tail and the tracer's scan
    // does not reach it.
    return {segment.vaddr, segment.filesz, h.entry};
}

LoadedImage load_raw(Memory& memory, const std::vector<std::uint8_t>& bytes, std::uint32_t address) {
    if (address % 4) throw BoardError("raw image at " + hex32(address) + ": not word-aligned");
    memory.write(address, bytes.data(), bytes.size());
    return {address, static_cast<std::uint32_t>(bytes.size()), address};
}

void write_boot_rom(Memory& memory, std::uint32_t entry_config, std::uint32_t entry_status,
                    std::uint32_t entry) {
    using namespace mips;
    // The ehb makes the CP0 writes take effect before the jump. The clear sits in jr's delay slot,
    // so it still runs and the image starts with t0 zero.
    const std::uint32_t stub[] = {
        lui(reg_t0, entry_config), ori(reg_t0, entry_config), mtc0(reg_t0, cp0::config),
        lui(reg_t0, entry_status), ori(reg_t0, entry_status), mtc0(reg_t0, cp0::status),
        ehb_word,                  lui(reg_t0, entry),        ori(reg_t0, entry),
        jr(reg_t0),                clear(reg_t0),
    };
    Memory::RomWords& rom = memory.rom();
    // ROM is indexed in words, so byte offsets are divided by 4: the probe at 0x100 begins at word
    // 64, clear of the 11-word stub.
    std::copy(std::begin(stub), std::end(stub), rom.begin() + (boot_rom::stub - board_map::boot_rom) / 4);
    std::size_t probe = (boot_rom::config_probe - board_map::boot_rom) / 4;
    rom[probe] = mfc0(reg_k0, cp0::config);
    rom[probe + 1] = nop_word;
}

}  // namespace korvane
