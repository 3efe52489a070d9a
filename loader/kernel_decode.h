// The decoding step: the range-coded data behind the stream header, decoded
// in one call into the kernel output region.
#pragma once

#include <cstdint>

#include "loader/variables.h"

// Probability entries the decoder uses for given lc and lp.
constexpr std::uint32_t workspace_entries(std::uint32_t lc, std::uint32_t lp) {
    return 1846 + (std::uint32_t{768} << (lc + lp));
}
static_assert(workspace_entries(1, 2) == 7990, "the shipped stream's workspace");
static_assert(workspace_entries(8, 4) == 3147574, "the largest workspace");

// Decodes `input_size` bytes of range-coded data at `input` into at most
// `output_size` bytes at `output`, with the workspace at props.probs.
// True on success: `output_size` bytes produced, or an end-of-stream marker
// reached before that.  False on a data error: the input ran out, or a match
// reached back before the first output byte.  Reads nothing outside the
// input, writes nothing outside the output and the workspace.
bool lzma_decode(const DecoderProps& props, const std::uint8_t* input, std::uint32_t input_size,
                 std::uint8_t* output, std::uint32_t output_size);

// The loader's decoding step: sets probs to the workspace and decodes
// stream_next/stream_left into KERNEL_LOAD_ADDR, kernel_size bytes.
bool decode_kernel();
