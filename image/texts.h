// Texts of the loader, placed in the texts block of the image.
//
// Each text is its own 4-byte aligned, NUL-ended array in a section of its
// own; image/loader.ld collects them behind the code, the empty string
// first, and fills the gaps with zero bytes.
#pragma once

#define LOADER_TEXT(name, literal)                                                   \
    extern "C" const char name[] __attribute__((section(".texts." #name), aligned(4))); \
    const char name[] = literal

// The empty string that opens the block; its one NUL byte is the formatter's
// end marker.
#define LOADER_FIRST_TEXT(name)                                                    \
    extern "C" const char name[] __attribute__((section(".texts.first"), aligned(4))); \
    const char name[] = ""
