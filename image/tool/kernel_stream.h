// The kernel's LZMA-alone stream: the 13-byte header (stream_header.cpp),
// compression of a raw kernel with liblzma (stream_compress.cpp), and the
// host-side check of a ready stream (stream_check.cpp).
//
// Every failure throws StreamError; its text names the field and the limit,
// without the file name, which the caller puts in front.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace kernel_stream {

constexpr std::size_t HEADER_SIZE = 13;
// The decoded size that says "unknown": the stream ends with a marker.
constexpr std::uint64_t UNKNOWN_SIZE = ~std::uint64_t{0};
// Properties bytes 0..224 are valid: (pb * 5 + lp) * 9 + lc with lc <= 8, lp, pb <= 4.
constexpr unsigned PROPERTIES_LIMIT = 225;
// Presets of the compressor; lc, lp, pb and the dictionary size are set on top.
constexpr std::uint32_t COMPRESSION_PRESET = 6;

class StreamError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct Options {
    std::uint32_t lc = 1;
    std::uint32_t lp = 2;
    std::uint32_t pb = 2;
    std::uint32_t dict_size = 8u << 20;
};

struct Header {
    std::uint8_t properties;
    std::uint32_t dict_size;
    std::uint64_t size;  // UNKNOWN_SIZE when the stream does not state it
};

std::uint8_t properties_byte(const Options& options);
std::array<std::uint8_t, HEADER_SIZE> make_header(const Options& options, std::uint64_t size);
// Needs at least HEADER_SIZE bytes; does not judge the values.
Header read_header(const std::vector<std::uint8_t>& stream);

// What is wrong with options that liblzma's LZMA1 coder does not take.
struct OptionProblem {
    enum class Field { lc_lp, pb, dict_size };
    Field field;
    std::string text;
};
std::optional<OptionProblem> option_problem(const Options& options);

// Throws for options that liblzma's LZMA1 coder does not take.
void check_options(const Options& options);

// Told the kernel bytes compressed so far and the total, now and then.
using Progress = std::function<void(std::uint64_t done, std::uint64_t total)>;

// The kernel as one stream: header with the true size, no end marker.
// Throws for an empty kernel or one larger than KERNEL_MAX_SIZE.
std::vector<std::uint8_t> compress(const std::vector<std::uint8_t>& kernel, const Options& options,
                                   const Progress& progress = nullptr);

// Decodes the whole stream with liblzma, the header's dictionary size
// aside (the loader's dictionary is the whole kernel).  A known size must be
// decoded exactly (an end marker may follow it); an unknown size ends at the
// marker.  Refuses any output beyond KERNEL_MAX_SIZE.
std::vector<std::uint8_t> decode(const std::vector<std::uint8_t>& stream);

// Checks a ready stream for the loader: properties byte, size within
// 1..KERNEL_MAX_SIZE or unknown, and the whole stream decodes.  Returns the
// stream to embed: unchanged, or with the true size patched into a header
// that said "unknown".
std::vector<std::uint8_t> check(std::vector<std::uint8_t> stream);

}  // namespace kernel_stream
