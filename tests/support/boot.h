// Loader images made in the test process (the cross-built loader linked
// with a given stream), and booting them on the emulated board.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "board/board.h"

namespace test_support {

using Bytes = std::vector<std::uint8_t>;

struct LoaderImage {
    Bytes stream;  // as embedded, byte for byte
    Bytes raw;     // the image from LOADER_LINK_ADDR to LOADER_STREAM_END
    Bytes elf;     // the ELF wrapper around it
    korvane::SymbolMap map;
    // A symbol's address; fails the test when the map lacks it.
    std::uint32_t at(const std::string& name) const;
};

// Links this build's loader with `stream` as it is (no check).
LoaderImage make_image(const Bytes& stream);

// A stream of the LZMA-alone format around `data`, compressed by liblzma with
// the given lc, lp, pb (lc + lp <= 4), the true size in the header and no end
// marker.
Bytes compress(const Bytes& data, unsigned lc = 1, unsigned lp = 2, unsigned pb = 2);

// Bytes that look like code and data: long runs that compress, and noise.
Bytes sample_kernel(std::size_t size, std::uint32_t seed = 1);

// A board with the image loaded by the boot monitor (or placed raw at
// `raw_at` when that is not 0) and its map set.
std::unique_ptr<korvane::Board> board_with(const LoaderImage& image,
                                           const korvane::BoardConfig& config = {},
                                           std::uint32_t raw_at = 0);

// The console bytes of the loader's three endings, LF CR included.
std::string banner_lines();
std::string success_console();
std::string bad_properties_console();
std::string data_error_console();

}  // namespace test_support
