// The test kernel: prints its boot arguments, the stack pointer, the return
// address and the coprocessor-0 state it was entered with, and a checksum of
// its own image.
#include <cstdint>

#include "console/console.h"
#include "image/texts.h"
#include "tests/kernel/checksum.h"

extern "C" const std::uint32_t kernel_image_size;
extern "C" const std::uint8_t kernel_start[];

LOADER_TEXT(kernel_args_format, "Test kernel: a0=%08x a1=%08x a2=%08x a3=%08x\n");
LOADER_TEXT(kernel_state_format, "Test kernel: sp=%08x ra=%08x status=%08x config=%08x\n");
LOADER_TEXT(kernel_checksum_format, "Test kernel: %u bytes, checksum %08x\n");

extern "C" void kernel_main(std::uint32_t a0, std::uint32_t a1, std::uint32_t a2, std::uint32_t a3,
                            std::uint32_t sp, std::uint32_t ra, std::uint32_t status,
                            std::uint32_t config) {
    console_printf(kernel_args_format, a0, a1, a2, a3);
    console_printf(kernel_state_format, sp, ra, status, config);
    std::uint32_t size = kernel_image_size;
    console_printf(kernel_checksum_format, size, kernel_checksum(kernel_start, size));
}
