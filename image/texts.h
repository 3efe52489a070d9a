// Texts of the loader, placed in the texts block of the image.
//
// Each text is its own 4-byte aligned, NUL-ended array in a section of its
// own; image/loader.ld collects them behind the code, the empty string
// first, and fills the gaps with zero bytes.  Headers declare a text with
// the _DECLARE form, so that every declaration carries the same placement.
#pragma once

#define LOADER_TEXT_DECLARE(name) \
    extern "C" const char name[] __attribute__((section(".texts." #name), aligned(4)))
#define LOADER_TEXT(name, literal) \
    LOADER_TEXT_DECLARE(name);     \
    const char name[] = literal

// The empty string that opens the block; its one NUL byte is the formatter's
// end marker.
#define LOADER_FIRST_TEXT_DECLARE(name) \
    extern "C" const char name[] __attribute__((section(".texts.first"), aligned(4)))
#define LOADER_FIRST_TEXT(name)        \
    LOADER_FIRST_TEXT_DECLARE(name);   \
    const char name[] = ""
