// The loader's LZMA decoder: one call over the whole range-coded data, which
// is read in place, into the kernel output region, which is the whole
// dictionary and never wraps.  The adaptive bit models are the 32-bit
// entries of the lent workspace, laid out as loader/lzma_model.h says.
//
// When the input runs out.  The range is normalised lazily: a byte is read
// when the next binary decision (a modelled bit, a direct bit, or the final
// normalisation behind the last symbol) finds the range below 2^24, not
// right after the decision that lowered it.  When that byte does not exist
// the decoding ends at once with a data error, and
//  - every decision taken before has updated its probability; the one that
//    needed the byte has not touched its own;
//  - every symbol whose last bit was decided has been carried out: a
//    literal has written its byte, a match its copy, and the state and the
//    four distances follow it; the symbol in progress has written nothing.
// A match that reaches back before the first output byte is a data error
// before it writes anything: one with a new distance once its distance is
// decoded, a repeat (the one-byte repeat included) as soon as its is_rep
// bit says it is one.
#include "loader/kernel_decode.h"

#include "loader/lzma_model.h"

namespace {

using lzma_model::length::choice;
using lzma_model::length::choice2;

constexpr unsigned top_bits = 24;  // the range is kept at 2^24 or above
constexpr unsigned probability_bits = 11;
constexpr std::uint32_t probability_one = std::uint32_t{1} << probability_bits;
constexpr std::uint32_t probability_half = probability_one / 2;
constexpr unsigned move_bits = 5;
constexpr std::uint32_t range_coder_init_size = 5;

// A probability (of a 0) after a 0 and after a 1 has been decoded with it:
// it moves 1/32 of the way to one or to zero.  p + ((2048 - p) >> 5) is
// written as p - ((p - 2017) >> 5) with an arithmetic shift (the same for
// every p), which needs no 2048 in a register.
constexpr std::uint32_t towards_zero(std::uint32_t p) {
    return p - static_cast<std::uint32_t>(
                   static_cast<std::int32_t>(p - (probability_one - (1u << move_bits) + 1)) >>
                   move_bits);
}
constexpr std::uint32_t towards_one(std::uint32_t p) { return p - (p >> move_bits); }
constexpr bool towards_zero_as_written() {
    for (std::uint32_t p = 0; p <= probability_one; p++) {
        if (towards_zero(p) != p + ((probability_one - p) >> move_bits)) return false;
    }
    return true;
}
static_assert(towards_zero_as_written(), "p + ((2048 - p) >> 5) for every p");

constexpr unsigned min_match_length = 2;
constexpr std::uint32_t end_marker = 0xFFFFFFFF;  // the coded distance of the end-of-stream marker

// States 0..6 follow a literal, 7..11 a match of some kind.
constexpr unsigned literal_states = 7;

// The state, as the offset of its row of is_match entries.
constexpr std::uint32_t states_row = lzma_model::max_pos_states;
constexpr std::uint32_t row(unsigned state) { return state * states_row; }

#define KORVANE_INLINE inline __attribute__((always_inline))

// Whether a plain literal's eight bits are decoded in straight-line code
// (1) or by the loop that also ends a matched literal (0).  A build option,
// so that the bench can weigh code bytes against instructions.
#ifndef KORVANE_LZMA_UNROLLED_LITERALS
#define KORVANE_LZMA_UNROLLED_LITERALS 0
#endif
#define KORVANE_PRAGMA(text) _Pragma(#text)
#define KORVANE_UNROLL(n) KORVANE_PRAGMA(GCC unroll n)

// The nodes of a bit tree are counted in bytes from the tree's base, so
// that a node's entry is one addition away: the root is entry 1, and the
// children of a node lie at twice its offset, one entry further for a 1.
using Node = std::uint32_t;
constexpr Node root = sizeof(std::uint32_t);

KORVANE_INLINE std::uint32_t* entry(std::uint32_t* base, Node node) {
    return reinterpret_cast<std::uint32_t*>(reinterpret_cast<char*>(base) + node);
}

struct RangeDecoder {
    const std::uint8_t* in;
    const std::uint8_t* end;
    std::uint32_t range;
    std::uint32_t code;

    // Brings the range up to at least 2^24 for the next decision; false
    // when that needs a byte and none is left.
    KORVANE_INLINE bool normalise() {
        if (range >> top_bits == 0) {
            if (in == end) return false;
            range <<= 8;
            code = code << 8 | *in++;
        }
        return true;
    }

    // One modelled bit with the entry at `prob`: `b` is set to it.
    KORVANE_INLINE bool decide(std::uint32_t* prob, std::uint32_t& b) {
        if (!normalise()) return false;
        const std::uint32_t p = *prob;
        const std::uint32_t bound = (range >> probability_bits) * p;
        if (code < bound) {
            range = bound;
            *prob = towards_zero(p);
            b = 0;
        } else {
            range -= bound;
            code -= bound;
            *prob = towards_one(p);
            b = 1;
        }
        return true;
    }

    // One modelled bit of the tree at `base`: `node` moves to the child.
    KORVANE_INLINE bool tree_bit(std::uint32_t* base, Node& node) {
        std::uint32_t* const prob = entry(base, node);
        if (!normalise()) return false;
        const std::uint32_t p = *prob;
        const std::uint32_t bound = (range >> probability_bits) * p;
        node += node;
        if (code < bound) {
            range = bound;
            *prob = towards_zero(p);
        } else {
            range -= bound;
            code -= bound;
            *prob = towards_one(p);
            node += root;
        }
        return true;
    }

    // A tree of `bits` levels, top bit first: `value` is set to it.
    KORVANE_INLINE bool tree(std::uint32_t* base, unsigned bits, std::uint32_t& value) {
        Node node = root;
        do {
            if (!tree_bit(base, node)) return false;
        } while (node < root << bits);
        value = node / root - (std::uint32_t{1} << bits);
        return true;
    }

    // A tree walked from its lowest bit up: the bits are added to `value`.
    KORVANE_INLINE bool reverse_tree(std::uint32_t* base, unsigned bits, std::uint32_t& value) {
        Node node = root;
        for (unsigned i = 0; i < bits; i++) {
            if (!tree_bit(base, node)) return false;
            value += (node / root & 1) << i;
        }
        return true;
    }

    // `count` bits at probability one half, shifted into `value`.
    KORVANE_INLINE bool direct_bits(unsigned count, std::uint32_t& value) {
        do {
            if (!normalise()) return false;
            range >>= 1;
            value <<= 1;
            if (code >= range) {
                code -= range;
                value |= 1;
            }
        } while (--count != 0);
        return true;
    }
};

// Four bytes from `from` to `to`, neither of them aligned (lwl/lwr and
// swl/swr on MIPS).
struct __attribute__((packed, may_alias)) UnalignedWord {
    std::uint32_t value;
};
KORVANE_INLINE void copy_word(std::uint8_t* to, const std::uint8_t* from) {
    reinterpret_cast<UnalignedWord*>(to)->value =
        reinterpret_cast<const UnalignedWord*>(from)->value;
}

// A match length, 2..273, from one of the two length coders: two choice
// bits pick the tree of 8 low, 8 middle or 256 high lengths.
KORVANE_INLINE bool decode_length(RangeDecoder& rc, std::uint32_t* coder, std::uint32_t pos_state,
                                  std::uint32_t& length) {
    namespace len = lzma_model::length;
    std::uint32_t b;
    if (!rc.decide(coder + choice, b)) return false;
    std::uint32_t* tree = coder + len::low + (pos_state << 3);
    Node limit = root << 3;
    length = min_match_length - 8;
    if (b != 0) {
        if (!rc.decide(coder + choice2, b)) return false;
        tree += len::mid - len::low;
        length = min_match_length;
        if (b != 0) {
            tree = coder + len::high;
            limit = root << 8;
            length = min_match_length + 16 - 256;
        }
    }
    // The tree's last node, as an entry, is 8..15 or 256..511; `length`
    // was set above (modulo 2^32) so that adding it gives the length.
    Node node = root;
    do {
        if (!rc.tree_bit(tree, node)) return false;
    } while (node < limit);
    length += node / root;
    return true;
}

// The coded distance (the distance less one) of a new match of `length`.
KORVANE_INLINE bool decode_distance(RangeDecoder& rc, std::uint32_t* probs, std::uint32_t length,
                                    std::uint32_t& distance) {
    using namespace lzma_model;
    const std::uint32_t length_state =
        length - min_match_length < dist_states ? length - min_match_length : dist_states - 1;
    std::uint32_t slot;
    if (!rc.tree(probs + dist_slot + (length_state << dist_slot_bits), dist_slot_bits, slot))
        return false;
    if (slot < 4) {
        distance = slot;
        return true;
    }
    // Above slot 3, the slot gives the top two bits and the number of bits
    // below them.
    const unsigned footer_bits = (slot >> 1) - 1;
    distance = 2 | (slot & 1);
    if (slot < end_pos_model) {
        distance <<= footer_bits;
        return rc.reverse_tree(probs + dist_special + distance - slot - 1, footer_bits, distance);
    }
    if (!rc.direct_bits(footer_bits - align_bits, distance)) return false;
    distance <<= align_bits;
    return rc.reverse_tree(probs + dist_align, align_bits, distance);
}

// The decoding proper, from the five initial bytes on; `lzma_decode` has
// set the workspace and checked that those bytes exist.  A routine of its
// own, so that the board can stop between the two.
__attribute__((noinline)) bool lzma_decode_symbols(const DecoderProps& props,
                                                   const std::uint8_t* input,
                                                   std::uint32_t input_size, std::uint8_t* output,
                                                   std::uint32_t output_size) {
    using namespace lzma_model;
    std::uint32_t* const probs = props.probs;

    // The first byte is skipped untested.
    RangeDecoder rc{input + range_coder_init_size, input + input_size, 0xFFFFFFFF,
                    std::uint32_t{input[1]} << 24 | std::uint32_t{input[2]} << 16 |
                        std::uint32_t{input[3]} << 8 | input[4]};

    // The literal coder for a position and the byte before it: the low lp
    // bits of the position and the top lc bits of the byte, taken as one
    // field of (position << 8 | byte) and scaled to the coder's bytes.
    const std::uint32_t literal_mask = (std::uint32_t{0x100} << props.lp) - (0x100 >> props.lc);
    const std::uint32_t literal_scale = (literal_coder_size * 4) >> (8 - props.lc);
    std::uint32_t* const literals = probs + literal;
    const std::uint32_t pos_mask = (std::uint32_t{1} << props.pb) - 1;

    std::uint8_t* out = output;
    std::uint8_t* const out_end = output + output_size;
    // The state is kept as the offset of its row of is_match entries.
    std::uint32_t state = 0;
    std::uint32_t previous = 0;  // the last byte written; 0 before the first
    std::uint32_t rep0 = 1, rep1 = 1, rep2 = 1, rep3 = 1;

    while (out != out_end) {
        const std::uint32_t produced = static_cast<std::uint32_t>(out - output);
        const std::uint32_t pos_state = produced & pos_mask;
        std::uint32_t b;
        if (!rc.decide(probs + is_match + state + pos_state, b)) return false;

        if (b == 0) {
            std::uint32_t* const coder =
                entry(literals, ((produced << 8 | previous) & literal_mask) * literal_scale);
            Node node = root;
            if (state < row(literal_states)) {
#if KORVANE_LZMA_UNROLLED_LITERALS
                KORVANE_UNROLL(8)
                for (int i = 0; i < 8; i++) {
                    if (!rc.tree_bit(coder, node)) return false;
                }
#endif
                state = state < row(4) ? 0 : state - row(3);
            } else {
                // After a match, the byte at the most recent distance picks
                // one of two further trees for each bit as long as the bits
                // agree with it.  A literal follows a match only once a byte
                // exists, so rep0 lies within the output.  The match byte
                // is kept shifted so that its next bit, at bit 10, is the
                // byte offset of the further tree it picks.
                std::uint32_t match_byte = std::uint32_t{*(out - rep0)} << 2;
                std::uint32_t* const matched = coder + 0x100;
                do {
                    match_byte <<= 1;
                    const std::uint32_t match_bit = match_byte & 0x400;
                    if (!rc.decide(entry(matched + match_bit / 4, node), b)) return false;
                    node += node;
                    if (b == 0) {
                        if (match_bit != 0) break;
                    } else {
                        node += root;
                        if (match_bit == 0) break;
                    }
                } while (node < root << 8);
                state = state < row(10) ? state - row(3) : state - row(6);
            }
            // The plain literal's bits, or those left after the matched ones.
            while (node < root << 8) {
                if (!rc.tree_bit(coder, node)) return false;
            }
            previous = node / root & 0xFF;
            *out++ = static_cast<std::uint8_t>(previous);
            continue;
        }

        // A match of some kind: its kind, then its length from one of the
        // two length coders, then (for a new distance) its distance.
        const std::uint32_t st = state / states_row;
        if (!rc.decide(probs + is_rep + st, b)) return false;
        const bool new_distance = b == 0;
        if (new_distance) {
            state = state < row(literal_states) ? row(7) : row(10);
        } else {
            // The four most recent distances lie within the output once a
            // byte exists: each was tested when it was new, and all start
            // as 1.  Before the first byte, any repeat reaches back too far.
            if (produced == 0) return false;
            if (!rc.decide(probs + is_rep_g0 + st, b)) return false;
            if (b == 0) {
                if (!rc.decide(probs + is_rep0_long + state + pos_state, b)) return false;
                if (b == 0) {
                    // The one-byte repeat.
                    previous = *(out - rep0);
                    *out++ = static_cast<std::uint8_t>(previous);
                    state = state < row(literal_states) ? row(9) : row(11);
                    continue;
                }
            } else {
                std::uint32_t distance;
                if (!rc.decide(probs + is_rep_g1 + st, b)) return false;
                if (b == 0) {
                    distance = rep1;
                } else {
                    if (!rc.decide(probs + is_rep_g2 + st, b)) return false;
                    if (b == 0) {
                        distance = rep2;
                    } else {
                        distance = rep3;
                        rep3 = rep2;
                    }
                    rep2 = rep1;
                }
                rep1 = rep0;
                rep0 = distance;
            }
            state = state < row(literal_states) ? row(8) : row(11);
        }

        std::uint32_t length;
        if (!decode_length(rc, probs + (new_distance ? match_length : rep_length), pos_state,
                           length))
            return false;

        if (new_distance) {
            std::uint32_t distance;
            if (!decode_distance(rc, probs, length, distance)) return false;
            if (distance == end_marker) break;
            if (distance >= produced) return false;
            rep3 = rep2;
            rep2 = rep1;
            rep1 = rep0;
            rep0 = distance + 1;
        }

        // The copy, cut where the output ends.  From four bytes back on,
        // whole words at a time: every word read was written before, and the
        // last word ends where the copy ends, overlapping the one before it
        // when the length is not a multiple of four (rewriting bytes with
        // their own values).
        const std::uint32_t missing = static_cast<std::uint32_t>(out_end - out);
        if (length > missing) length = missing;
        std::uint8_t* const end = out + length;
        if (rep0 >= 4 && length >= 4) {
            std::uint8_t* const last_word = end - 4;
            while (out < last_word) {
                copy_word(out, out - rep0);
                out += 4;
            }
            copy_word(last_word, last_word - rep0);
            out = end;
        } else {
            do {
                *out = *(out - rep0);
                out++;
            } while (out != end);
        }
        previous = out[-1];
    }

    // The final normalisation: its byte must exist, but is not consumed.
    return rc.range >> top_bits != 0 || rc.in != rc.end;
}

}  // namespace

bool lzma_decode(const DecoderProps& props, const std::uint8_t* input, std::uint32_t input_size,
                 std::uint8_t* output, std::uint32_t output_size) {
    // The models start at one half before any input is looked at, also when
    // there is too little input to start the range coder.
    const std::uint32_t entries = lzma_model::entries(props.lc, props.lp);
    for (std::uint32_t i = 0; i < entries; i++) props.probs[i] = probability_half;

    if (input_size < range_coder_init_size) return false;
    return lzma_decode_symbols(props, input, input_size, output, output_size);
}
