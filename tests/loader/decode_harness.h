// The loader's decoder on the host with its buffers watched: the input ends
// right before a page that cannot be read, so that a read at or behind the
// input's end stops the test; the output and the workspace are followed by
// guard areas whose filling must survive.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "tests/support/lzma_symbols.h"

namespace decode_test {

using Bytes = std::vector<std::uint8_t>;

struct Props {
    unsigned lc, lp, pb;
};

constexpr std::uint8_t untouched = 0xA5;         // output bytes before decoding
constexpr std::uint32_t workspace_fill = 0xDEADBEEF;  // workspace entries before decoding
constexpr std::size_t output_guard = 64;         // bytes behind the output
constexpr std::size_t workspace_guard = 16;      // entries behind the workspace

// `bytes` placed at the end of a readable mapping, followed by a page that
// cannot be accessed.
class GuardedInput {
public:
    explicit GuardedInput(const Bytes& bytes);
    ~GuardedInput();
    GuardedInput(const GuardedInput&) = delete;
    GuardedInput& operator=(const GuardedInput&) = delete;
    const std::uint8_t* data() const { return data_; }

private:
    std::uint8_t* mapping_ = nullptr;
    std::size_t mapping_size_ = 0;
    const std::uint8_t* data_ = nullptr;
};

struct DecodeRun {
    bool ok = false;
    Bytes output;                         // output_size bytes and the guard behind them
    std::vector<std::uint32_t> workspace;  // the entries and the guard behind them
};

// lzma_decode on the first `readable` bytes of `input`, told that the
// input is `input_size` bytes long (at least `readable`: the bytes between
// lie in the page that cannot be accessed), with room for `output_size`
// bytes.
DecodeRun decode(const Props& props, const Bytes& input, std::size_t readable, std::uint32_t input_size,
           std::uint32_t output_size);
// The same with the whole of `input` readable and given.
inline DecodeRun decode(const Props& props, const Bytes& input, std::uint32_t output_size) {
    return decode(props, input, input.size(), static_cast<std::uint32_t>(input.size()), output_size);
}

// The run against what the rules give: the outcome, the bytes written and
// the untouched rest of the output with its guard, the workspace with its
// guard.
::testing::AssertionResult matches_view(const DecodeRun& run, const test_support::DecoderView& view);

}  // namespace decode_test
