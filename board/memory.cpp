// The board's RAM and boot ROM words, and checked access to them by address.
#include "board/memory.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace korvane {

Memory::Memory(std::uint32_t ram_mib) {
    if (ram_mib < 1 || ram_mib > board_map::max_ram_mib)
        throw BoardError("RAM of " + std::to_string(ram_mib) + " MiB: the board takes 1 to " +
                         std::to_string(board_map::max_ram_mib) + " MiB");
    // The range check above keeps the shift within 32 bits: 256 MiB gives 0x10000000. The result
    // is also a multiple of 4096, as aligned_alloc requires of its size.
    ram_bytes_ = ram_mib << 20;
    ram_ = static_cast<std::uint8_t*>(std::aligned_alloc(4096, ram_bytes_));
    if (!ram_) throw BoardError("cannot allocate " + std::to_string(ram_mib) + " MiB of RAM");
    for (std::uint32_t p = 0; p < ram_bytes_; p += 4) {
        std::uint32_t w = pattern_word(p);
        // Stored high byte first, the order in which fetch puts a word together: physical 4 holds
        // EC 00 00 01.
        ram_[p] = w >> 24;
        ram_[p + 1] = w >> 16;
        ram_[p + 2] = w >> 8;
        ram_[p + 3] = w;
    }
}

Memory::~Memory() { std::free(ram_); }

// Read, write and fill all call this before they touch RAM, so a range that runs past the end
// throws with no byte changed.
std::uint32_t Memory::ram_checked(std::uint32_t va, std::size_t length) const {
    auto physical = ram_offset(va, length);
    if (!physical)
        throw BoardError(std::to_string(length) + " bytes at " + hex32(va) +
                         " do not lie in RAM (kseg0 or kseg1, " + std::to_string(ram_bytes_) + " bytes)");
    return *physical;
}

std::vector<std::uint8_t> Memory::read(std::uint32_t va, std::size_t length) const {
    std::uint32_t physical = ram_checked(va, length);
    return std::vector<std::uint8_t>(ram_ + physical, ram_ + physical + length);
}

void Memory::write(std::uint32_t va, const std::uint8_t* bytes, std::size_t length) {
    std::uint32_t physical = ram_checked(va, length);
    // An empty source may come with a null pointer, which memcpy must not be given even for zero
    // bytes.
    if (length) std::memcpy(ram_ + physical, bytes, length);
}

void Memory::fill(std::uint32_t va, std::uint8_t value, std::size_t length) {
    std::uint32_t physical = ram_checked(va, length);
    std::memset(ram_ + physical, value, length);
}

std::vector<std::uint8_t> Memory::rom_bytes() const {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(rom_.size() * 4);
    // Highest byte first: the word 0x3C1A8000 becomes 3C 1A 80 00.
    for (std::uint32_t w : rom_)
        for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back((w >> shift) & 0xFF);
    return bytes;
}

}  // namespace korvane
