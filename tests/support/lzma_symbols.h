// An LZMA encoder driven symbol by symbol, for tests that need streams no
// real encoder writes: a match as the first symbol, a distance beyond the
// bytes produced, an end-of-stream marker anywhere, lc 8 with lp 4, and an
// exact idea of how many bytes of range-coded data a decoder reads.
//
// The models are those of the LZMA format (the LZMA SDK's LzmaDec.c and
// liblzma decode the same bits): the is-match / is-rep state machine, the
// literal coder with the match byte after a match, the two length coders,
// distance slots with their reverse-coded and direct bits and the align
// bits, and the four repeated distances.  The models are kept in the
// decoder's workspace layout (loader/lzma_model.h), and every bit coded is
// logged, so that the encoder can say what a decoder's workspace, output
// and outcome must be for its data cut to any length.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "loader/lzma_model.h"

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

// One probability update: the workspace entry and the value it takes.
struct ModelChange {
    std::uint32_t entry;
    std::uint32_t value;
};

// The state a decoder held to the loader's rules ends in.  Such a decoder
// sets every entry to 1024, takes code from bytes 1..4 (byte 0 is never
// tested), and decodes symbols while it has produced fewer bytes than its
// output size, cutting the last match there.  Normalisation is lazy: a
// byte is fetched when the next bit, direct bit or the final normalisation
// finds the range below 2^24, so bit k needs 5 + (normalisations after bits
// 0..k-1) bytes.  When a fetch finds no byte left, decoding ends at once:
// the bits decided before it have updated their probabilities, the bit that
// needed it has not, the symbols whose last bit was decided have written
// their bytes and the one in progress has written nothing.
struct DecoderView {
    enum class End {
        size,             // output_size bytes produced, final normalisation met: success
        marker,           // the end-of-stream marker, final normalisation met: success
        input_exhausted,  // a fetch found no byte: data error
        bad_distance,     // a match reaching back before the first byte: data error
        undetermined,     // the symbols coded so far end first and their data may go on
    };
    End end = End::undetermined;
    std::vector<std::uint8_t> output;       // the bytes written, from the first
    std::vector<std::uint32_t> workspace;   // the model at the end
    // For bad_distance: the bits of the failing match that the input
    // reaches, in order.  The rules say only that the match writes nothing,
    // so a decoder may refuse the distance before or after any of them:
    // its workspace is `workspace` with some prefix of these applied.
    std::vector<ModelChange> open_bits;
    // Bytes of input the decoder reads: every byte of the input when it
    // runs out, else the bytes that its last fetch reached.
    std::size_t bytes_read = 0;

    bool success() const { return end == End::size || end == End::marker; }
};

// The model region that holds a workspace entry and the offset in it, for
// messages: "literal+1812".
std::string model_entry_name(std::uint32_t entry);

// Empty when `workspace` holds the model that `view` gives (for
// bad_distance: with any prefix of its open bits applied), else a line on
// the first entry that differs.
std::string workspace_mismatch(const DecoderView& view, const std::uint32_t* workspace);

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

    // The model as it stands, as a decoder's probability workspace:
    // lzma_model::entries(lc, lp) entries laid out as loader/lzma_model.h
    // says, 1024 where no bit has been coded yet.
    std::vector<std::uint32_t> workspace() const;

    // What a decoder that keeps the loader's rules leaves behind when it is
    // given the first `input_size` bytes of the range-coded data and room
    // for `output_size` bytes (see DecoderView).  Valid before and after
    // finish().
    DecoderView decoder_view(std::size_t input_size, std::uint32_t output_size) const;

private:
    // Every bit coded, for decoder_view(): the entry it updated (no_entry
    // for a direct bit), the entry's new value, and the bytes of input a
    // decoder needs to decide it.
    static constexpr std::uint32_t no_entry = 0xFFFFFFFF;
    struct CodedBit {
        std::uint32_t entry;
        std::uint16_t value;
        std::uint32_t needs;
    };
    // Every symbol coded: where its bits end in bits_, the output size
    // behind it, and the bytes that the final normalisation needs if
    // decoding stops behind it.
    enum class SymbolKind : std::uint8_t { plain, bad_distance, marker };
    struct CodedSymbol {
        std::size_t bits_end;
        std::size_t output_end;
        std::size_t needs_after;
        SymbolKind kind;
    };

    // Range encoder.
    void bit(std::uint32_t entry, unsigned value);
    void direct_bits(std::uint32_t value, unsigned count);
    void normalise();
    void shift_low();
    void tree(std::uint32_t base, unsigned bits, unsigned value);
    void reverse_tree(std::uint32_t base, unsigned bits, unsigned value);
    void end_symbol(SymbolKind kind);

    // Models.
    unsigned pos_state() const;
    void is_match_bit(unsigned value);
    void length(std::uint32_t coder, unsigned length);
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

    // The adaptive bit models, entry for entry as in the decoder's workspace.
    std::vector<std::uint16_t> model_;

    std::vector<CodedBit> bits_;
    std::vector<CodedSymbol> symbols_;
};

}  // namespace test_support
