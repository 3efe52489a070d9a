// Where each of the LZMA format's adaptive bit models lies in the probability
// workspace, in 32-bit entries from its start.  The decoder and the tests that
// compare a workspace with an encoder's model both use these offsets.
#pragma once

#include <cstdint>

namespace lzma_model {

constexpr std::uint32_t states = 12;          // the match/literal history state machine
constexpr std::uint32_t max_pos_bits = 4;     // pb, lp: 0..4
constexpr std::uint32_t max_pos_states = 1u << max_pos_bits;
constexpr std::uint32_t dist_states = 4;      // distance slot coders, by match length
constexpr std::uint32_t dist_slot_bits = 6;
constexpr std::uint32_t end_pos_model = 14;   // slots below this use the special coders
constexpr std::uint32_t full_distances = 1u << (end_pos_model >> 1);  // 128
constexpr std::uint32_t align_bits = 4;
constexpr std::uint32_t literal_coder_size = 0x300;

// One length coder: choice, choice2, then 8 low and 8 mid symbols per
// position state, then 256 high symbols.
namespace length {
constexpr std::uint32_t choice = 0;
constexpr std::uint32_t choice2 = 1;
constexpr std::uint32_t low = 2;
constexpr std::uint32_t mid = low + (max_pos_states << 3);
constexpr std::uint32_t high = mid + (max_pos_states << 3);
constexpr std::uint32_t size = high + 256;
}  // namespace length

// The whole workspace, in this order.
constexpr std::uint32_t is_match = 0;                                   // [state][pos_state]
constexpr std::uint32_t is_rep = is_match + (states << max_pos_bits);   // [state]
constexpr std::uint32_t is_rep_g0 = is_rep + states;                    // [state]
constexpr std::uint32_t is_rep_g1 = is_rep_g0 + states;                 // [state]
constexpr std::uint32_t is_rep_g2 = is_rep_g1 + states;                 // [state]
constexpr std::uint32_t is_rep0_long = is_rep_g2 + states;              // [state][pos_state]
constexpr std::uint32_t dist_slot = is_rep0_long + (states << max_pos_bits);  // [dist_state][64]
constexpr std::uint32_t dist_special = dist_slot + (dist_states << dist_slot_bits);  // slots 4..13
constexpr std::uint32_t dist_align = dist_special + full_distances - end_pos_model;
constexpr std::uint32_t match_length = dist_align + (1u << align_bits);
constexpr std::uint32_t rep_length = match_length + length::size;
constexpr std::uint32_t literal = rep_length + length::size;           // [coder][0x300]

static_assert(length::size == 514, "two choice bits, 16 x 8 low, 16 x 8 mid, 256 high");
static_assert(literal == 1846, "the models that do not depend on lc and lp");

// Entries for given lc and lp.
constexpr std::uint32_t entries(std::uint32_t lc, std::uint32_t lp) {
    return literal + (literal_coder_size << (lc + lp));
}

}  // namespace lzma_model
