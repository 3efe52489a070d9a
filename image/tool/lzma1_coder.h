// liblzma's raw LZMA1 coder as the compressor and the stream check set it up.
#pragma once

#include <lzma.h>

#include <cstdint>

#include "image/tool/kernel_stream.h"

namespace kernel_stream {

// The LZMA1 filter options: preset 6 with lc, lp, pb and the dictionary
// size on top, and a known decoded size (or UNKNOWN_SIZE).
inline lzma_options_lzma lzma1_options(const Options& o, std::uint64_t size, std::uint32_t ext_flags) {
    lzma_options_lzma opt{};
    if (lzma_lzma_preset(&opt, COMPRESSION_PRESET)) throw StreamError("liblzma has no preset 6");
    opt.lc = o.lc;
    opt.lp = o.lp;
    opt.pb = o.pb;
    opt.dict_size = o.dict_size;
    opt.ext_flags = ext_flags;
    opt.ext_size_low = static_cast<std::uint32_t>(size);
    opt.ext_size_high = static_cast<std::uint32_t>(size >> 32);
    return opt;
}

// A coder that is ended with its owner.
struct Lzma1Coder {
    lzma_stream s = LZMA_STREAM_INIT;
    Lzma1Coder() = default;
    Lzma1Coder(const Lzma1Coder&) = delete;
    Lzma1Coder& operator=(const Lzma1Coder&) = delete;
    ~Lzma1Coder() { lzma_end(&s); }
};

// What liblzma's LZMA1 coder takes at most for lc + lp.
constexpr std::uint32_t liblzma_lclp_max = LZMA_LCLP_MAX;

}  // namespace kernel_stream
