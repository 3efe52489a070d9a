/* Build-time constants of the loader's memory map and of the board.
 *
 * This is the one source of these values: it is included by C++, by the
 * start-up's assembly and by the linker script (all through the C
 * preprocessor), so it holds nothing but plain #defines.  Addresses that the
 * linker decides (stream, variables, stack, workspace) are not here: they are
 * symbols of image/loader.ld, declared for C++ in image/layout.h.
 */
#ifndef KORVANE_IMAGE_CONSTANTS_H
#define KORVANE_IMAGE_CONSTANTS_H

/* Where the boot monitor places the image, and where the kernel is decoded
 * and entered. */
#define KERNEL_LOAD_ADDR 0x80060000
/* The address the loader is linked for; it copies itself here. */
#define LOADER_LINK_ADDR 0x81800000
/* The loader stack, directly above its eight variables. */
#define LOADER_STACK_SIZE 0x2000
/* Bytes of the loader variables block: eight 32-bit words. */
#define LOADER_VARS_SIZE 32
/* The caches' line size on this SoC family; never read from Config1. */
#define CACHE_LINE_SIZE 32
/* The largest kernel that fits below the relocated copy. */
#define KERNEL_MAX_SIZE (LOADER_LINK_ADDR - KERNEL_LOAD_ADDR)
/* The largest image (code, texts and stream) whose loaded copy, with the
 * fill up to the variables that the start-up copies along, ends at or below
 * the link address: the two copies must not meet. */
#define IMAGE_MAX_SIZE (LOADER_LINK_ADDR - KERNEL_LOAD_ADDR)

#endif
