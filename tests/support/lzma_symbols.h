// An LZMA encoder driven symbol by symbol, for tests that need streams no
// real encoder writes: a match as the first symbol, a distance beyond the
// bytes produced, an end-of-stream marker anywhere, lc 8 with lp 4, and an
// exact idea of how many bytes of range-coded data a decoder reads.
//
// The models are those of the LZMA format (the LZMA SDK's LzmaDec.c and
// liblzma decode the same bits): the is-match / is-rep state machine, the
// literal coder with the match byte after a match, the two length coders,
// distance slots with their reverse-coded and direct bits and the align
// bits, and the four repeated distances.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace test_support {

// The 13-byte LZMA-alone header: properties byte (pb * 5 + lp) * 9 + lc,
// the dictionary size (32-bit little-endian) and the decompressed size
// (64-bit little-endian; all ones means "not stated, ends at the marker").
// Any lc, lp, pb are written as given, so invalid properties bytes can be
// made too.
std::array<std::uint8_t, 13> alone_header(unsigned lc, unsigned lp, unsigned pb,
                                          std::uint32_t dict_size, std::uint64_t size);

// The same header and then `data`, as one stream.
std::vector<std::uint8_t> alone_stream(const std::array<std::uint8_t, 13>& header,
                                       const std::vector<std::uint8_t>& data);

class LzmaSymbolEncoder {
public:
    static constexpr unsigned min_length = 2;
    static constexpr unsigned max_length = 273;

    // lc 0..8, lp 0..4, pb 0..4.
    LzmaSymbolEncoder(unsigned lc, unsigned lp, unsigned pb);

    // One byte, coded with the match byte when the previous symbol was a
    // match or a rep.
    void literal(std::uint8_t byte);
    // Every byte of `bytes`, as literals.
    void literals(const std::vector<std::uint8_t>& bytes);
    // A match with a newly coded distance: 1 is the previous byte.  A
    // distance beyond the bytes produced so far is coded all the same (a
    // decoder must reject it); the bytes it would copy from before the
    // start are tracked as 0.  Distance 0xFFFFFFFF (coded value
    // 0xFFFFFFFE) is the largest one short of the marker.
    void match(std::uint32_t distance, unsigned length);
    // A match with the index-th most recent distance (0..3; all four start
    // as 1).
    void rep(unsigned index, unsigned length);
    // One byte at the most recent distance.
    void short_rep();
    // The end-of-stream marker: a match with a new distance whose coded
    // value is 0xFFFFFFFF, with the given length (decoders ignore it).
    // Symbols may still be coded behind it; the LZMA SDK's decoder and
    // liblzma then report a data error, as they want the range coder to be
    // finished at the marker, while a decoder that just stops there never
    // reads them.
    void end_marker(unsigned length = min_length);

    // Flushes the range encoder and returns all of the range-coded data:
    // the conventional 0x00 first byte, one byte for each normalisation of
    // the range while coding, and the usual flush of five shifts, which
    // writes the four bytes of the final low end of the interval.  A
    // decoder that decodes every symbol coded reads every one of these
    // bytes, the final normalisation included (see needed_size()); none is
    // padding.  The encoder is spent afterwards.
    std::vector<std::uint8_t> finish();

    // The bytes the symbols so far decode to.
    const std::vector<std::uint8_t>& output() const { return output_; }

    // How many bytes of the finished data a decoder reads to decode the
    // symbols coded so far and stop behind them: the five initial bytes and
    // one per normalisation, the final one included.  Taken after the last
    // symbol it equals finish().size(); taken earlier it is the length of
    // the prefix that a decoder limited to output().size() bytes needs.
    std::size_t needed_size() const { return 5 + normalisations_; }
    // Whether the last byte counted by needed_size() is read only by the
    // decoder's final normalisation (the range fell below 2^24 on the last
    // bit coded): with one byte less the last symbol still decodes, but
    // the decoder runs out of input at its final normalisation.
    bool final_normalisation_reads_byte() const { return last_bit_normalised_; }

private:
    using Prob = std::uint16_t;

    struct LengthCoder {
        Prob choice = 1024;
        Prob choice2 = 1024;
        std::array<std::array<Prob, 8>, 16> low;
        std::array<std::array<Prob, 8>, 16> mid;
        std::array<Prob, 256> high;
        LengthCoder();
    };

    // Range encoder.
    void bit(Prob& prob, unsigned value);
    void direct_bits(std::uint32_t value, unsigned count);
    void normalise();
    void shift_low();
    void tree(Prob* probs, unsigned bits, unsigned value);
    void reverse_tree(Prob* probs, unsigned bits, unsigned value);

    // Models.
    unsigned pos_state() const;
    void is_match_bit(unsigned value);
    void length(LengthCoder& coder, unsigned length);
    void distance(std::uint32_t coded, unsigned length);
    void copy(std::uint32_t distance, unsigned length);
    std::uint8_t byte_back(std::uint32_t distance) const;

    unsigned lc_, lp_, pb_;

    std::uint64_t low_ = 0;
    std::uint32_t range_ = 0xFFFFFFFF;
    std::uint8_t cache_ = 0;
    std::size_t cache_size_ = 1;
    std::vector<std::uint8_t> data_;
    std::size_t normalisations_ = 0;
    bool last_bit_normalised_ = false;

    unsigned state_ = 0;
    std::array<std::uint32_t, 4> reps_{{1, 1, 1, 1}};
    std::vector<std::uint8_t> output_;

    std::array<std::array<Prob, 16>, 12> is_match_;
    std::array<Prob, 12> is_rep_, is_rep_g0_, is_rep_g1_, is_rep_g2_;
    std::array<std::array<Prob, 16>, 12> is_rep0_long_;
    std::array<std::array<Prob, 64>, 4> slot_;
    std::array<Prob, 115> special_;  // low bits of slots 4..13; entry 0 unused
    std::array<Prob, 16> align_;
    LengthCoder match_length_, rep_length_;
    std::vector<Prob> literal_;  // 0x300 per literal coder, 2^(lc + lp) coders
};

}  // namespace test_support
