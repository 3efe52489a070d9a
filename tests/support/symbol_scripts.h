// Symbol scripts that several decoder tests code with LzmaSymbolEncoder:
// pseudo-random bytes, a random mix of valid symbols, and one of every kind.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "tests/support/lzma_symbols.h"

namespace test_support {

// `size` pseudo-random bytes, the same for the same seed.
std::vector<std::uint8_t> varied(std::size_t size, std::uint32_t seed);

// `count` symbols of all kinds, with valid distances.
void random_symbols(LzmaSymbolEncoder& e, int count, std::uint32_t seed);

// Every kind of symbol: literals, a matched literal (equal to its match
// byte and not), new distances up to the bytes produced, rep0..rep3, the
// short rep.  No marker.
void every_symbol_kind(LzmaSymbolEncoder& e);

}  // namespace test_support
