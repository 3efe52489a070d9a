// Checksum of a kernel image, the same on the host and in the test kernel:
// over the big-endian 32-bit words of the image (a last partial word padded
// with zero bytes), c = rotl(c, 5) + word.
#pragma once

#include <cstdint>

inline std::uint32_t kernel_checksum_add(std::uint32_t c, std::uint32_t word) {
    return ((c << 5) | (c >> 27)) + word;
}

inline std::uint32_t kernel_checksum(const std::uint8_t* bytes, std::uint32_t size) {
    std::uint32_t c = 0;
    std::uint32_t whole = size & ~std::uint32_t{3};
    std::uint32_t i = 0;
#if defined(__mips__) && defined(__MIPSEB__)
    // The image starts word aligned and the core is big-endian.
    for (; i < whole; i += 4) {
        c = kernel_checksum_add(c, *reinterpret_cast<const std::uint32_t*>(bytes + i));
    }
#else
    for (; i < whole; i += 4) {
        c = kernel_checksum_add(c, std::uint32_t{bytes[i]} << 24 | std::uint32_t{bytes[i + 1]} << 16 |
                                       std::uint32_t{bytes[i + 2]} << 8 | bytes[i + 3]);
    }
#endif
    if (i < size) {
        std::uint32_t word = 0;
        for (std::uint32_t shift = 24; i < size; i++, shift -= 8) {
            word |= std::uint32_t{bytes[i]} << shift;
        }
        c = kernel_checksum_add(c, word);
    }
    return c;
}

// Where the image's total size is stored, big-endian, by make-test-kernel.
constexpr std::uint32_t kernel_size_offset = 12;
