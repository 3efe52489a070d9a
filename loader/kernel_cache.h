#pragma once

#include <cstdint>

// Writes the data cache back and invalidates both caches over every line of
// [start, start + size), the first and last line included.  size >= 1.
void writeback_kernel_lines(std::uint32_t start, std::uint32_t size);
