// The ELF executable that the boot monitor loads, written around a raw image.
#pragma once

#include <cstdint>
#include <vector>

// One PT_LOAD segment at KERNEL_LOAD_ADDR, entry `startup`, and its five
// sections.
std::vector<std::uint8_t> wrap_image(const std::vector<std::uint8_t>& raw);
