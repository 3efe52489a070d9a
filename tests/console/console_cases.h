// What the console-test program prints on the board, shared with the host
// test that computes the same bytes through the host build.
//
// The program takes a selector word from CONSOLE_TEST_SELECTOR_ADDR, which a
// board test writes before the run: one of the CONSOLE_TEST_* values below;
// any other value (the board's fill pattern) runs every case.
#pragma once

// Top of the program's stack; sp starts 16 bytes below it.
#define CONSOLE_TEST_STACK_TOP 0x80F00000
// Above the stack, so the program never writes it.
#define CONSOLE_TEST_SELECTOR_ADDR 0x80F00100

#define CONSOLE_TEST_ALL 0
#define CONSOLE_TEST_ONE_CHARACTER 1  // console_write of "A"
#define CONSOLE_TEST_ONE_LINE_FEED 2  // console_write of one LF
#define CONSOLE_TEST_ONE_NUL 3        // console_write of one NUL

#ifndef __ASSEMBLER__

#include <cstdint>

#include "console/console.h"

namespace console_cases {

constexpr std::uint32_t MAX_WORDS = 8;

// words[i] with bit i of string_words set is an index into strings; the
// word passed is that string's address.
struct FormatCase {
    const char* format;
    std::uint32_t words[MAX_WORDS];
    std::uint32_t string_words;
    const char* strings[2];
};

inline constexpr FormatCase format_cases[] = {
    {"Starting kernel at %08x...\n\n", {0x80060000}, 0, {}},
    {"%d|%d|%d|%u\n", {static_cast<std::uint32_t>(-42), 0x80000000, 0x7FFFFFFF, 0xFFFFFFFF}, 0,
     {}},
    {"[%5d][%-5d][%05d][%-05d][%00005d]\n",
     {42, 42, static_cast<std::uint32_t>(-42), static_cast<std::uint32_t>(-42), 42}, 0, {}},
    {"%x %X %08X %04x %o %O %b %D\n",
     {0xDEADBEEF, 0xDEADBEEF, 0xBEEF, 0x1ABCD, 0xFFFFFFFF, 8, 5, static_cast<std::uint32_t>(-7)},
     0,
     {}},
    {"%U %u %b\n", {7, 0, 0xFFFFFFFF}, 0, {}},
    {"[%c][%5c][%-5c][%c][%2c][%c]\n", {0x41, 0x42, 0x43, 0x12345644, 0, 0x0A}, 0, {}},
    {"[%s][%10s][%-10s][%2s][%3s]\n", {0, 1, 1, 1, 0}, 0x1F, {"", "abc"}},
    {"%s-%c-%d %l-5d] %lld %i %d %%%5% %B\xE9", {0, 0x43, 5, 42, 1}, 0x01, {"a\nb"}},
    {"%d %d %d %d %d %d %d %d\n", {1, 2, 3, 4, 5, 6, 7, 8}, 0, {}},
    {"cut off %-05", {}, 0, {}},
};

constexpr std::uint32_t FIRST_HIGH_BYTE = 0x80;
constexpr std::uint32_t HIGH_BYTES = 0x80;  // 0x80 to 0xFF

// Every case in order: the formats through console_printf (always with
// MAX_WORDS words), then the bytes 0x80..0xFF, one LF and one NUL through
// console_write.  `address_word` turns a string of the table into the word
// that stands for it where the code runs.
template <typename AddressWord>
void run_all_cases(AddressWord address_word) {
    for (const FormatCase& c : format_cases) {
        std::uint32_t w[MAX_WORDS];
        for (std::uint32_t i = 0; i < MAX_WORDS; ++i) {
            w[i] = (c.string_words >> i & 1) != 0 ? address_word(c.strings[c.words[i]]) : c.words[i];
        }
        console_printf(c.format, w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7]);
    }
    char high[HIGH_BYTES];
    for (std::uint32_t i = 0; i < HIGH_BYTES; ++i) {
        high[i] = static_cast<char>(FIRST_HIGH_BYTE + i);
    }
    console_write(0, high, HIGH_BYTES);
    const char line_feed = '\n';
    console_write(0, &line_feed, 1);
    const char nul = '\0';
    console_write(0, &nul, 1);
}

}  // namespace console_cases

#endif
