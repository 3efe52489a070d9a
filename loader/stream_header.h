// The stream reader and the header step: the 13 bytes of the LZMA-alone
// header in front of the range-coded data.
#pragma once

#include <cstdint>

// Bytes of an LZMA-alone header: properties, dictionary size, decoded size.
constexpr std::uint32_t stream_header_size = 13;
// Properties bytes 0..224 encode lc + 9 * (lp + 5 * pb).
constexpr std::uint32_t properties_limit = 9 * 5 * 5;

// Next stream byte, zero-extended; counts stream_left down.
extern "C" std::uint32_t stream_read_byte();

enum class HeaderResult {
    ok,              // properties split into lc, lp, pb; kernel_size usable
    bad_properties,  // properties byte 225 or more: nothing split
    unusable,        // the stream is shorter than its header, or the decoded
                     // size is 0, above the kernel output region or unknown
};

// Reads the header through stream_read_byte, sets kernel_size and, for a
// valid properties byte, pb, lp and lc.
HeaderResult read_stream_header();
