// The loader's memory map as C++ sees it.
//
// The fixed addresses are the macros of image/constants.h, given typed names
// here; the addresses that depend on the stream's length are symbols that
// image/loader.ld defines when the loader is linked with its stream.  No
// other file of the loader writes a raw address.
#pragma once

#include <cstdint>

#include "image/constants.h"

namespace layout {

constexpr std::uint32_t kernel_load_addr = KERNEL_LOAD_ADDR;
constexpr std::uint32_t loader_link_addr = LOADER_LINK_ADDR;
constexpr std::uint32_t loader_stack_size = LOADER_STACK_SIZE;
constexpr std::uint32_t cache_line_size = CACHE_LINE_SIZE;
constexpr std::uint32_t kernel_max_size = KERNEL_MAX_SIZE;
constexpr std::uint32_t image_max_size = IMAGE_MAX_SIZE;

static_assert(kernel_load_addr % cache_line_size == 0, "the kernel starts on a cache line");
static_assert(kernel_load_addr + kernel_max_size == loader_link_addr,
              "the kernel output region ends at the link address");
static_assert(image_max_size % cache_line_size == 0,
              "an image within the limit keeps its fill up to the variables within it too");

}  // namespace layout

extern "C" {
// First byte of the stream header, directly behind the texts block.
extern const std::uint8_t LOADER_STREAM_START[];
// One past the stream's last byte: the end of the image.
extern const std::uint8_t LOADER_STREAM_END[];
// The eight loader variables, on the first cache line behind the image.
extern std::uint8_t LOADER_VARS_START[];
extern std::uint8_t LOADER_VARS_END[];
// Top of the 8 KiB loader stack.
extern std::uint8_t LOADER_STACK_TOP[];
// The decoder's probability workspace, from the stack top upwards.
extern std::uint32_t LOADER_WORKSPACE_ADDR[];
}
