// Cache maintenance on single lines, by virtual address (MIPS32r2 CACHE).
#pragma once

#include <cstdint>

#include "start/cp0.h"

namespace cache {

// Write the data-cache line holding `address` back to memory and invalidate it.
inline void hit_writeback_inv_d(std::uint32_t address) {
    asm volatile("cache %0, 0(%1)" : : "i"(Hit_Writeback_Inv_D), "r"(address) : "memory");
}

// Drop the instruction-cache line holding `address`.
inline void hit_invalidate_i(std::uint32_t address) {
    asm volatile("cache %0, 0(%1)" : : "i"(Hit_Invalidate_I), "r"(address) : "memory");
}

}  // namespace cache
