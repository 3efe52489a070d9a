// The board's memory: RAM from physical 0 seen through the kseg0 and kseg1
// windows, and the boot ROM page's words.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "board/board_error.h"

namespace korvane {

namespace board_map {
constexpr std::uint32_t kseg0 = 0x80000000;  // cached window onto physical 0
constexpr std::uint32_t kseg1 = 0xA0000000;  // uncached window onto the same bytes
constexpr std::uint32_t segment_size = 0x20000000;
constexpr std::uint32_t segment_mask = 0xE0000000;
constexpr std::uint32_t boot_rom = 0xBFC00000;
constexpr std::uint32_t boot_rom_size = 0x1000;
constexpr std::uint32_t max_ram_mib = 256;
}  // namespace board_map

class Memory {
public:
    // Throws BoardError for a size outside 1..max_ram_mib or when the host
    // cannot allocate it.  Every RAM word starts as pattern_word(physical).
    explicit Memory(std::uint32_t ram_mib);
    ~Memory();
    Memory(const Memory&) = delete;
    Memory& operator=(const Memory&) = delete;

    // A reserved instruction (opcode 0x3B) carrying the word's index, never 0.
    static std::uint32_t pattern_word(std::uint32_t physical) {
        return 0xEC000000u | ((physical >> 2) & 0x03FFFFFFu);
    }

    std::uint8_t* ram() { return ram_; }
    std::uint32_t ram_size() const { return ram_bytes_; }

    static bool in_rom(std::uint32_t va) {
        return va >= board_map::boot_rom && va - board_map::boot_rom < board_map::boot_rom_size;
    }
    static bool in_kseg01(std::uint32_t va) {
        std::uint32_t segment = va & board_map::segment_mask;
        return segment == board_map::kseg0 || segment == board_map::kseg1;
    }
    // A kseg1 address as its kseg0 alias; any other address unchanged.
    static std::uint32_t kseg0_view(std::uint32_t va) {
        return in_kseg01(va) ? board_map::kseg0 | (va & ~board_map::segment_mask) : va;
    }

    // The physical address of a kseg0/kseg1 address, when `length` bytes
    // from it lie in RAM.
    std::optional<std::uint32_t> ram_offset(std::uint32_t va, std::size_t length) const {
        if (!in_kseg01(va)) return std::nullopt;
        std::uint32_t physical = va & ~board_map::segment_mask;
        if (physical > ram_bytes_ || length > ram_bytes_ - physical) return std::nullopt;
        return physical;
    }
    // The same, throwing BoardError outside RAM.
    std::uint32_t ram_checked(std::uint32_t va, std::size_t length) const;

    std::vector<std::uint8_t> read(std::uint32_t va, std::size_t length) const;
    void write(std::uint32_t va, const std::uint8_t* bytes, std::size_t length);
    void fill(std::uint32_t va, std::uint8_t value, std::size_t length);

    // The instruction word at `va`, in RAM or in the boot ROM.
    bool fetch(std::uint32_t va, std::uint32_t& word) const {
        if (in_rom(va)) {
            word = rom_[(va - board_map::boot_rom) / 4];
            return true;
        }
        auto physical = ram_offset(va & ~3u, 4);
        if (!physical) return false;
        const std::uint8_t* p = ram_ + *physical;
        word = std::uint32_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3];
        return true;
    }

    using RomWords = std::array<std::uint32_t, board_map::boot_rom_size / 4>;
    RomWords& rom() { return rom_; }
    // The ROM page as the core reads it, big-endian.
    std::vector<std::uint8_t> rom_bytes() const;

private:
    std::uint32_t ram_bytes_ = 0;
    std::uint8_t* ram_ = nullptr;
    RomWords rom_{};
};

}  // namespace korvane
