// Symbol scripts shared by the decoder tests.
#include "tests/support/symbol_scripts.h"

namespace test_support {

std::vector<std::uint8_t> varied(std::size_t size, std::uint32_t seed) {
    std::vector<std::uint8_t> b(size);
    for (auto& x : b) {
        seed = seed * 1103515245 + 12345;
        // Takes bits 23 to 30, because the low bits of a generator modulo 2^32 repeat after short
        // periods.
        x = static_cast<std::uint8_t>(seed >> 23);
    }
    return b;
}

void random_symbols(LzmaSymbolEncoder& e, int count, std::uint32_t seed) {
    for (int i = 0; i < count; i++) {
        seed = seed * 1103515245 + 12345;
        const unsigned pick = (seed >> 16) % 8;
        const auto produced = static_cast<std::uint32_t>(e.output().size());
        // Two literals come first, so the modulo below never divides by zero and every copy has
        // bytes to reach.
        if (produced < 2 || pick < 4) {
            e.literal(static_cast<std::uint8_t>(seed >> 24));
        } else if (pick == 4) {
            // The distance stays within 1..produced and the length within 2..41.
            e.match(1 + (seed >> 8) % produced, 2 + (seed >> 4) % 40);
        } else if (pick == 5) {
            e.short_rep();
        } else {
            // Repeated distances stay valid because the output only grows after they were set.
            e.rep((seed >> 8) % 4, 2 + (seed >> 3) % 12);
        }
    }
}

void every_symbol_kind(LzmaSymbolEncoder& e) {
    e.literals(varied(12, 13));
    e.match(12, 9);
    // Equals the byte at the last distance, 12.
    e.literal(e.output()[e.output().size() - 12]);
    e.match(5, 20);
    e.literal(0x5A);
    e.match(3, 3);
    e.rep(2, 4);
    // The distances are now 12, 3, 5 and the initial 1, so this repeats the previous byte 11
    // times.
    e.rep(3, 11);
    e.rep(1, 2);
    e.rep(0, 30);
    e.short_rep();
    e.short_rep();
    // With 95 bytes out, distance 95 reaches the very first byte.
    e.match(static_cast<std::uint32_t>(e.output().size()), 2);
    e.literals(varied(5, 14));
}

}  // namespace test_support
