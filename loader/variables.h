// The loader's eight variables: one block of 32-bit words at
// LOADER_VARS_START, cleared by the start-up before loader_run runs.
#pragma once

#include <cstddef>
#include <cstdint>

// What the decoder is configured with: the split properties byte and the
// address of its probability workspace.
struct DecoderProps {
    std::uint32_t lc;
    std::uint32_t lp;
    std::uint32_t pb;
    std::uint32_t* probs;
};

struct LoaderVariables {
    std::uint32_t stream_left;        // stream bytes not yet read by stream_read_byte
    const std::uint8_t* stream_next;  // next stream byte stream_read_byte returns
    DecoderProps decoder_props;       // lc, lp, pb, probs
    std::uint32_t kernel_size;        // low half of the header's decoded size
    std::uint8_t* kernel_load_addr;   // where the kernel is decoded and entered
};

#if defined(__mips__)
static_assert(sizeof(LoaderVariables) == 32, "eight 32-bit words");
static_assert(offsetof(LoaderVariables, stream_next) == 4, "stream_next is the second word");
static_assert(offsetof(LoaderVariables, decoder_props) == 8, "lc is the third word");
static_assert(offsetof(LoaderVariables, kernel_size) == 24, "kernel_size is the seventh word");
static_assert(offsetof(LoaderVariables, kernel_load_addr) == 28, "kernel_load_addr is last");
#endif

// Placed at LOADER_VARS_START by image/loader.ld.
extern "C" LoaderVariables loader_vars;
