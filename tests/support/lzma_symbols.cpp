/*
 * Codes LZMA symbols into range-coded data and logs enough to work out what a decoder would do
 * with any prefix of it. A symbol method picks model entries from the state, the output position
 * and the recent distances, and passes its decisions down to the bit coder, which narrows the
 * interval, adapts the model and logs the bit. A symbol's bits must be coded before state_ and
 * output_ change, because both select entries; end_symbol() then records where the symbol ended.
 * decoder_view() replays the two logs without touching the encoder, and workspace_mismatch()
 * checks a real decoder's probabilities against that replay.
 */
#include "tests/support/lzma_symbols.h"

#include <algorithm>
#include <cassert>

namespace test_support {

namespace {

constexpr unsigned probability_bits = 11;
constexpr unsigned move_bits = 5;
constexpr std::uint32_t top_value = std::uint32_t{1} << 24;

// States 0..6 follow a literal; 7..11 follow a match, a rep or a short rep.
constexpr unsigned literal_states = 7;

// Three literals in a row bring every state back to 0, for example 11, 5, 2, 0.
constexpr unsigned state_after_literal(unsigned state) {
    return state < 4 ? 0 : state < 10 ? state - 3 : state - 6;
}
constexpr unsigned state_after_match(unsigned state) { return state < literal_states ? 7 : 10; }
constexpr unsigned state_after_rep(unsigned state) { return state < literal_states ? 8 : 11; }
constexpr unsigned state_after_short_rep(unsigned state) {
    return state < literal_states ? 9 : 11;
}

// Distance slots: values 0..3 are their own slot; above, the slot is twice
// the index of the top bit plus the bit below it.
constexpr unsigned distance_slot(std::uint32_t coded) {
    if (coded < 4) return coded;
    unsigned top = 31;
    while (!(coded >> top)) top--;
    // 6 is 110 in binary: top bit 2 and a 1 below it, so slot 5.
    return 2 * top + ((coded >> (top - 1)) & 1);
}
static_assert(distance_slot(4) == 4 && distance_slot(6) == 5 && distance_slot(127) == 13);
static_assert(distance_slot(128) == 14 && distance_slot(0xFFFFFFFF) == 63);

constexpr unsigned first_aligned_slot = 14;
constexpr unsigned align_bits = 4;

}  // namespace

std::array<std::uint8_t, 13> alone_header(unsigned lc, unsigned lp, unsigned pb,
                                          std::uint32_t dict_size, std::uint64_t size) {
    std::array<std::uint8_t, 13> header{};
    // lc 3, lp 0, pb 2 gives (10 + 0) * 9 + 3 = 93.
    header[0] = static_cast<std::uint8_t>((pb * 5 + lp) * 9 + lc);
    for (int i = 0; i < 4; i++) header[1 + i] = static_cast<std::uint8_t>(dict_size >> (8 * i));
    for (int i = 0; i < 8; i++) header[5 + i] = static_cast<std::uint8_t>(size >> (8 * i));
    return header;
}

std::vector<std::uint8_t> alone_stream(const std::array<std::uint8_t, 13>& header,
                                       const std::vector<std::uint8_t>& data) {
    std::vector<std::uint8_t> stream(header.begin(), header.end());
    stream.insert(stream.end(), data.begin(), data.end());
    return stream;
}

LzmaSymbolEncoder::LzmaSymbolEncoder(unsigned lc, unsigned lp, unsigned pb)
    : lc_(lc), lp_(lp), pb_(pb), model_(lzma_model::entries(lc, lp), 1024) {
    assert(lc <= 8 && lp <= 4 && pb <= 4);
}

// --- Range encoder --------------------------------------------------------

void LzmaSymbolEncoder::shift_low() {
    // A byte is held back while it could still take a carry: as long as
    // the bytes behind it are all 0xFF.
    if (static_cast<std::uint32_t>(low_) < 0xFF000000u || (low_ >> 32) != 0) {
        // Bit 32 of low_ is the carry. It goes into the held byte and ripples through the 0xFF
        // bytes behind it: a held 0x12 followed by two 0xFF, with a carry, comes out as 0x13 0x00
        // 0x00.
        const auto carry = static_cast<std::uint8_t>(low_ >> 32);
        std::uint8_t pending = cache_;
        do {
            data_.push_back(static_cast<std::uint8_t>(pending + carry));
            pending = 0xFF;
        } while (--cache_size_ != 0);
        cache_ = static_cast<std::uint8_t>(low_ >> 24);
    }
    // Counts the byte just taken off low_: either the new cache_, or one more 0xFF that exists
    // only in this count.
    cache_size_++;
    low_ = (low_ & 0x00FFFFFF) << 8;
}

void LzmaSymbolEncoder::normalise() {
    // One shift is enough: adaptation keeps probabilities within 31..2017, so a range of at least
    // 2^24 leaves at least 8192 * 31 = 253952, and 256 times that is above 2^24 again.
    last_bit_normalised_ = range_ < top_value;
    if (last_bit_normalised_) {
        range_ <<= 8;
        shift_low();
        normalisations_++;
    }
}

void LzmaSymbolEncoder::bit(std::uint32_t entry, unsigned value) {
    std::uint16_t& prob = model_[entry];
    // Logged before this bit's own normalisation, because a decoder fetches that byte only for the
    // next bit. The first bit therefore needs 5 bytes. The value is filled in below, once the
    // probability has moved.
    bits_.push_back({entry, 0, static_cast<std::uint32_t>(5 + normalisations_)});
    const std::uint32_t bound = (range_ >> probability_bits) * prob;
    if (value == 0) {
        range_ = bound;
        // The probability is that of a 0 and moves by 1/32 of the way: from 1024, a 0 gives 1056
        // and a 1 gives 992.
        prob = static_cast<std::uint16_t>(prob + (((1u << probability_bits) - prob) >> move_bits));
    } else {
        low_ += bound;
        range_ -= bound;
        prob = static_cast<std::uint16_t>(prob - (prob >> move_bits));
    }
    bits_.back().value = prob;
    normalise();
}

void LzmaSymbolEncoder::direct_bits(std::uint32_t value, unsigned count) {
    while (count-- != 0) {
        // Direct bits touch no model entry but can still use up input, so the log needs them too.
        bits_.push_back({no_entry, 0, static_cast<std::uint32_t>(5 + normalisations_)});
        range_ >>= 1;
        if ((value >> count) & 1) low_ += range_;
        normalise();
    }
}

// A bit tree, top bit first; node 1 is the root.
void LzmaSymbolEncoder::tree(std::uint32_t base, unsigned bits, unsigned value) {
    // The node number is a leading 1 followed by the bits so far: value 5 in 3 bits visits nodes
    // 1, 3 and 6.
    unsigned node = 1;
    while (bits-- != 0) {
        const unsigned b = (value >> bits) & 1;
        bit(base + node, b);
        node = node * 2 + b;
    }
}

// A bit tree walked from the lowest bit up.
void LzmaSymbolEncoder::reverse_tree(std::uint32_t base, unsigned bits, unsigned value) {
    // Value 6 in 3 bits is coded as 0, 1, 1 and visits nodes 1, 2 and 5.
    unsigned node = 1;
    for (unsigned i = 0; i < bits; i++) {
        const unsigned b = (value >> i) & 1;
        bit(base + node, b);
        node = node * 2 + b;
    }
}

std::vector<std::uint8_t> LzmaSymbolEncoder::finish() {
    // Four shifts empty low_ and the fifth pushes out the last byte that counts. low_ is 0 by
    // then, so no 0xFF run stays held back and the data is 5 + normalisations_ bytes long.
    for (int i = 0; i < 5; i++) shift_low();
    return std::move(data_);
}

// --- Models ---------------------------------------------------------------

unsigned LzmaSymbolEncoder::pos_state() const {
    return static_cast<unsigned>(output_.size()) & ((1u << pb_) - 1);
}

void LzmaSymbolEncoder::is_match_bit(unsigned value) {
    bit(lzma_model::is_match + (state_ << lzma_model::max_pos_bits) + pos_state(), value);
}

std::uint8_t LzmaSymbolEncoder::byte_back(std::uint32_t distance) const {
    return distance <= output_.size() ? output_[output_.size() - distance] : 0;
}

void LzmaSymbolEncoder::literal(std::uint8_t byte) {
    is_match_bit(0);
    const auto position = static_cast<unsigned>(output_.size());
    const unsigned previous = output_.empty() ? 0 : output_.back();
    // The low lp bits of the position and the top lc bits of the previous byte: lc 3, lp 1,
    // position 5 and previous byte 0x61 give 8 + 3 = coder 11.
    const unsigned coder = ((position & ((1u << lp_) - 1)) << lc_) + (previous >> (8 - lc_));
    const std::uint32_t probs = lzma_model::literal + lzma_model::literal_coder_size * coder;

    if (state_ < literal_states) {
        tree(probs, 8, byte);
    } else {
        // After a match the byte at the most recent distance picks one of
        // two further trees per bit, as long as the bits agree with it.
        unsigned match_byte = byte_back(reps_[0]);
        // offset stays 0x100 while the bits agree and drops to 0 for good at the first difference,
        // which leads back to the plain tree. Coding 0x61 against 0x41 uses entries 0x101, 0x202
        // and 0x105; the third bit differs, so the fourth uses entry 0x0B.
        unsigned offset = 0x100;
        unsigned symbol = 1;
        for (int i = 7; i >= 0; i--) {
            match_byte <<= 1;
            const unsigned match_bit = match_byte & offset;
            const unsigned b = (byte >> i) & 1;
            bit(probs + offset + match_bit + symbol, b);
            symbol = symbol * 2 + b;
            offset &= b ? match_bit : ~match_bit;
        }
    }
    state_ = state_after_literal(state_);
    output_.push_back(byte);
    end_symbol(SymbolKind::plain);
}

void LzmaSymbolEncoder::literals(const std::vector<std::uint8_t>& bytes) {
    for (std::uint8_t b : bytes) literal(b);
}

void LzmaSymbolEncoder::length(std::uint32_t coder, unsigned len) {
    namespace length = lzma_model::length;
    assert(len >= min_length && len <= max_length);
    // Lengths 2..9 go to the low tree, 10..17 to the mid tree and 18..273 to the high tree, which
    // is not split by position. Length 12 is value 10, coded as 2 in the mid tree.
    unsigned value = len - min_length;
    if (value < 8) {
        bit(coder + length::choice, 0);
        tree(coder + length::low + (pos_state() << 3), 3, value);
    } else if (value < 16) {
        bit(coder + length::choice, 1);
        bit(coder + length::choice2, 0);
        tree(coder + length::mid + (pos_state() << 3), 3, value - 8);
    } else {
        bit(coder + length::choice, 1);
        bit(coder + length::choice2, 1);
        tree(coder + length::high, 8, value - 16);
    }
}

// The distance of a new match, coded as distance - 1 ("coded"): its slot
// in the tree chosen by the length, then the bits below the slot's top two.
void LzmaSymbolEncoder::distance(std::uint32_t coded, unsigned len) {
    const unsigned slot = distance_slot(coded);
    // Lengths 2, 3 and 4 have their own slot tree; 5 and above share the fourth.
    const unsigned length_state = len - min_length < 4 ? len - min_length : 3;
    tree(lzma_model::dist_slot + (length_state << lzma_model::dist_slot_bits), 6, slot);
    if (slot < 4) return;

    // A slot fixes the top two bits, and the footer is the rest: coded 7 has slot 5, one footer
    // bit, base 6 and footer 1.
    const unsigned footer_bits = (slot >> 1) - 1;
    const std::uint32_t base = (2u | (slot & 1)) << footer_bits;
    const std::uint32_t footer = coded - base;
    // Slot 4 uses entry 0 of the region, slot 5 entry 1, and slot 6 entries 2 to 4.
    if (slot < first_aligned_slot) {
        // The trees of slots 4..13 lie one behind the other, each rooted
        // one entry before its first node: slot 4's one bit is entry 0.
        reverse_tree(lzma_model::dist_special + base - slot - 1, footer_bits, footer);
    } else {
        // Coded 165 has slot 14, base 128 and footer 37: the value 2 goes out as two direct bits
        // and 5 through the align tree.
        direct_bits(footer >> align_bits, footer_bits - align_bits);
        reverse_tree(lzma_model::dist_align, align_bits, footer & ((1u << align_bits) - 1));
    }
}

void LzmaSymbolEncoder::copy(std::uint32_t distance, unsigned len) {
    // Reads the output while it grows, so a distance shorter than the length repeats: distance 1
    // and length 4 append the last byte four times.
    for (unsigned i = 0; i < len; i++) output_.push_back(byte_back(distance));
}

void LzmaSymbolEncoder::match(std::uint32_t dist, unsigned len) {
    assert(dist >= 1);
    is_match_bit(1);
    bit(lzma_model::is_rep + state_, 0);
    length(lzma_model::match_length, len);
    distance(dist - 1, len);
    reps_ = {dist, reps_[0], reps_[1], reps_[2]};
    state_ = state_after_match(state_);
    // Must be taken before copy(), which lengthens the output: distance 3 after 2 bytes is
    // invalid, but would pass once two bytes were added.
    const bool valid = dist <= output_.size();
    copy(dist, len);
    end_symbol(valid ? SymbolKind::plain : SymbolKind::bad_distance);
}

void LzmaSymbolEncoder::end_marker(unsigned len) {
    is_match_bit(1);
    bit(lzma_model::is_rep + state_, 0);
    length(lzma_model::match_length, len);
    // This value has slot 63 with every footer bit set. Neither reps_ nor output_ changes for a
    // marker.
    distance(0xFFFFFFFF, len);
    state_ = state_after_match(state_);
    end_symbol(SymbolKind::marker);
}

void LzmaSymbolEncoder::rep(unsigned index, unsigned len) {
    assert(index < 4);
    is_match_bit(1);
    bit(lzma_model::is_rep + state_, 1);
    // Index 0 needs a further bit to tell it from a short rep. The others are coded as 1 0, 1 1 0
    // and 1 1 1 for index 1, 2 and 3.
    if (index == 0) {
        bit(lzma_model::is_rep_g0 + state_, 0);
        bit(lzma_model::is_rep0_long + (state_ << lzma_model::max_pos_bits) + pos_state(), 1);
    } else {
        bit(lzma_model::is_rep_g0 + state_, 1);
        if (index == 1) {
            bit(lzma_model::is_rep_g1 + state_, 0);
        } else {
            bit(lzma_model::is_rep_g1 + state_, 1);
            bit(lzma_model::is_rep_g2 + state_, index == 3 ? 1 : 0);
        }
        const std::uint32_t dist = reps_[index];
        // Moves the chosen distance to the front and keeps the others in order: index 2 turns a,
        // b, c, d into c, a, b, d.
        for (unsigned i = index; i > 0; i--) reps_[i] = reps_[i - 1];
        reps_[0] = dist;
    }
    length(lzma_model::rep_length, len);
    state_ = state_after_rep(state_);
    const bool valid = reps_[0] <= output_.size();
    copy(reps_[0], len);
    end_symbol(valid ? SymbolKind::plain : SymbolKind::bad_distance);
}

void LzmaSymbolEncoder::short_rep() {
    is_match_bit(1);
    bit(lzma_model::is_rep + state_, 1);
    bit(lzma_model::is_rep_g0 + state_, 0);
    bit(lzma_model::is_rep0_long + (state_ << lzma_model::max_pos_bits) + pos_state(), 0);
    state_ = state_after_short_rep(state_);
    const bool valid = reps_[0] <= output_.size();
    copy(reps_[0], 1);
    end_symbol(valid ? SymbolKind::plain : SymbolKind::bad_distance);
}

void LzmaSymbolEncoder::end_symbol(SymbolKind kind) {
    symbols_.push_back({bits_.size(), output_.size(), 5 + normalisations_, kind});
}

// --- What a decoder sees ---------------------------------------------------

std::vector<std::uint32_t> LzmaSymbolEncoder::workspace() const {
    return std::vector<std::uint32_t>(model_.begin(), model_.end());
}

DecoderView LzmaSymbolEncoder::decoder_view(std::size_t input_size,
                                            std::uint32_t output_size) const {
    using End = DecoderView::End;
    DecoderView view;
    view.workspace.assign(model_.size(), 1024);
    const auto finish_at = [&](End end, std::size_t produced, std::size_t read) {
        view.end = end;
        view.output.assign(output_.begin(), output_.begin() + produced);
        view.bytes_read = read;
        return view;
    };
    if (input_size < 5) return finish_at(End::input_exhausted, 0, input_size);

    std::size_t produced = 0;
    std::size_t needs = 5;  // by the next bit, or by the final normalisation
    std::size_t next_bit = 0;
    for (const CodedSymbol& symbol : symbols_) {
        // A full output stops the replay even if a marker comes next, so that marker is not read.
        // With output_size 0 no symbol is replayed.
        if (produced >= output_size) break;
        // If even the match's first bit lacks its byte, the distance cannot be known and the loop
        // below reports exhausted input. Otherwise the reachable bits go to open_bits and the
        // workspace stays as it was before the match.
        if (symbol.kind == SymbolKind::bad_distance && bits_[next_bit].needs <= input_size) {
            std::size_t read = 0;
            for (; next_bit < symbol.bits_end && bits_[next_bit].needs <= input_size; next_bit++) {
                const CodedBit& b = bits_[next_bit];
                if (b.entry != no_entry) view.open_bits.push_back({b.entry, b.value});
                read = b.needs;
            }
            return finish_at(End::bad_distance, produced, read);
        }
        for (; next_bit < symbol.bits_end; next_bit++) {
            const CodedBit& b = bits_[next_bit];
            // The bit that lacks its byte leaves its entry alone, and produced still excludes the
            // symbol in progress.
            if (b.needs > input_size) return finish_at(End::input_exhausted, produced, input_size);
            if (b.entry != no_entry) view.workspace[b.entry] = b.value;
        }
        needs = symbol.needs_after;
        if (symbol.kind == SymbolKind::marker) {
            return needs <= input_size ? finish_at(End::marker, produced, needs)
                                       : finish_at(End::input_exhausted, produced, input_size);
        }
        // Cuts the last match: 8 bytes produced and a match of 5 with output_size 10 give 10, not
        // 13.
        produced = std::min<std::size_t>(symbol.output_end, output_size);
    }
    if (produced < output_size) {
        // The decoder goes on with a symbol this encoder has not coded; it
        // fails at once only if that symbol's first bit finds no byte.
        return needs <= input_size ? finish_at(End::undetermined, produced, input_size)
                                   : finish_at(End::input_exhausted, produced, input_size);
    }
    return needs <= input_size ? finish_at(End::size, produced, needs)
                               : finish_at(End::input_exhausted, produced, input_size);
}

std::string model_entry_name(std::uint32_t entry) {
    namespace m = lzma_model;
    static const struct {
        std::uint32_t start;
        const char* name;
    } regions[] = {{m::literal, "literal"},         {m::rep_length, "rep_length"},
                   {m::match_length, "match_length"}, {m::dist_align, "dist_align"},
                   {m::dist_special, "dist_special"}, {m::dist_slot, "dist_slot"},
                   {m::is_rep0_long, "is_rep0_long"}, {m::is_rep_g2, "is_rep_g2"},
                   {m::is_rep_g1, "is_rep_g1"},       {m::is_rep_g0, "is_rep_g0"},
                   {m::is_rep, "is_rep"},             {m::is_match, "is_match"}};
    // The first region starting at or below the entry wins, so the table must run from the highest
    // start to the lowest.
    for (const auto& r : regions) {
        if (entry >= r.start) return std::string(r.name) + "+" + std::to_string(entry - r.start);
    }
    return "?";
}

std::string workspace_mismatch(const DecoderView& view, const std::uint32_t* workspace) {
    const auto differs = [&](std::uint32_t entry, std::uint32_t expected) {
        return "workspace entry " + std::to_string(entry) + " (" + model_entry_name(entry) +
               ") holds " + std::to_string(workspace[entry]) + ", the model " +
               std::to_string(expected);
    };
    std::vector<bool> open(view.workspace.size(), false);
    for (const ModelChange& c : view.open_bits) open[c.entry] = true;
    for (std::uint32_t i = 0; i < view.workspace.size(); i++) {
        // Entries of a refused match may hold the old or the new value, so they are left to the
        // prefix check below.
        if (!open[i] && workspace[i] != view.workspace[i]) return differs(i, view.workspace[i]);
    }
    if (view.open_bits.empty()) return "";
    // Each entry comes once in a symbol's bits: try every prefix.
    for (std::size_t applied = 0; applied <= view.open_bits.size(); applied++) {
        bool fits = true;
        for (std::size_t k = 0; k < view.open_bits.size() && fits; k++) {
            const ModelChange& c = view.open_bits[k];
            // The first `applied` changes must show their new value and the rest the old one. New,
            // old, new over three changed entries fits no prefix.
            fits = workspace[c.entry] == (k < applied ? c.value : view.workspace[c.entry]);
        }
        if (fits) return "";
    }
    const ModelChange& first = view.open_bits.front();
    return "the failing match's bits are no prefix: " + differs(first.entry, first.value);
}

}  // namespace test_support
