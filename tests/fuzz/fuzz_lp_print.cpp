// lp_Print on arbitrary formats, checked chunk by chunk against a model of
// the format language.
//
// Input: the format, a NUL, the text for "s" fields, a NUL, then the
// argument words (little-endian, reused from the start when they run out).
// The format gets an allocation of its own ending at its NUL, and the
// argument array exactly as many words as the format's conversions take, so
// ASan reports any read past either.  A 32-bit word cannot hold a host
// pointer in general, so the "s" text lives in memory mapped below 2 GiB,
// ending at its NUL directly in front of an inaccessible page; each "s"
// word points at some suffix of it.
#include <setjmp.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/reference_field.h"

extern "C" void lp_Print(const char* format, const std::uint32_t* args);

namespace {

constexpr std::size_t field_limit = 256;
const std::string fatal_text = "fatal error in lp_Print!";

std::vector<std::string> chunks;
jmp_buf stopped;

// The "s" text: the end of a low read-write area in front of a guard page.
constexpr std::size_t text_area_size = 1 << 16;
char* text_area() {
    static char* area = [] {
        const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
        void* p = mmap(nullptr, text_area_size + page, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_32BIT, -1, 0);
        FUZZ_CHECK(p != MAP_FAILED, "mmap below 2 GiB");
        char* base = static_cast<char*>(p);
        FUZZ_CHECK(mprotect(base + text_area_size, page, PROT_NONE) == 0, "guard page");
        return base;
    }();
    return area;
}

struct Model {
    std::vector<std::string> chunks;
    std::vector<std::uint32_t> words;
    bool fatal = false;
};

// What lp_Print must send for `format`; fills in the argument words it takes.
Model model(const std::string& format, const char* text, std::size_t text_length,
            const std::uint8_t* raw_words, std::size_t raw_size) {
    Model m;
    std::size_t raw_pos = 0;
    auto next_word = [&]() {
        std::uint32_t w = 0;
        for (int i = 0; i < 4 && raw_size != 0; i++) {
            w |= static_cast<std::uint32_t>(raw_words[raw_pos % raw_size]) << (8 * i);
            raw_pos++;
        }
        m.words.push_back(w);
        return w;
    };
    auto at = [&](std::size_t i) { return i < format.size() ? format[i] : '\0'; };
    auto fail = [&]() {
        m.chunks.push_back(fatal_text);
        m.fatal = true;
        return m;
    };
    std::size_t pos = 0;
    for (;;) {
        const std::size_t run = pos;
        while (at(pos) != '\0' && at(pos) != '%') pos++;
        if (pos - run > field_limit) return fail();
        m.chunks.push_back(format.substr(run, pos - run));
        if (at(pos) == '\0') {
            m.chunks.push_back(std::string(1, '\0'));
            return m;
        }
        pos++;
        if (at(pos) == 'l') pos++;
        bool left = false;
        if (at(pos) == '-') left = true, pos++;
        char pad = ' ';
        if (at(pos) == '0') pad = '0', pos++;
        std::uint64_t width = 0;
        while (at(pos) >= '0' && at(pos) <= '9') {
            width = std::min<std::uint64_t>(width * 10 + (at(pos) - '0'), 1000000);
            pos++;
        }
        if (at(pos) == '.') {
            pos++;
            while (at(pos) >= '0' && at(pos) <= '9') pos++;
        }
        const char conversion = at(pos);
        if (conversion == '\0') continue;
        pos++;
        std::uint32_t base = 0;
        switch (conversion) {
        case 'b': base = 2; break;
        case 'o': case 'O': base = 8; break;
        case 'd': case 'D': case 'u': case 'U': base = 10; break;
        case 'x': case 'X': base = 16; break;
        default: break;
        }
        if (base != 0) {
            const std::uint32_t word = next_word();
            const bool negative = (conversion == 'd' || conversion == 'D') && (word >> 31) != 0;
            const std::string field = reference::number_field(
                negative ? 0u - word : word, base, negative, static_cast<std::int64_t>(width), left,
                pad, conversion == 'X');
            if (field.size() > field_limit) return fail();
            m.chunks.push_back(field);
        } else if (conversion == 'c') {
            const char c = static_cast<char>(next_word() & 0xFF);
            const std::size_t length = width == 0 ? 1 : width;
            if (length > field_limit) return fail();
            m.chunks.push_back(reference::padded(std::string(1, c), length, left));
        } else if (conversion == 's') {
            // Some suffix of the text, chosen by the input's next word.
            const std::size_t skip = next_word() % (text_length + 1);
            m.words.back() = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(text + skip));
            const std::string s(text + skip, text_length - skip);
            if (std::max<std::size_t>(width, s.size()) > field_limit) return fail();
            m.chunks.push_back(reference::padded(s, width, left));
        } else {
            m.chunks.push_back(std::string(1, conversion));
        }
    }
}

}  // namespace

extern "C" void console_write(std::uint32_t context, const char* bytes, std::int32_t length) {
    FUZZ_CHECK(context == 0, "console_write context is 0");
    FUZZ_CHECK(length >= 0 && length <= static_cast<std::int32_t>(field_limit),
               "chunk length 0..256");
    // Copying reads every byte of the chunk: ASan checks that it may.
    chunks.emplace_back(bytes, static_cast<std::size_t>(length));
}

extern "C" [[noreturn]] void lp_fatal_spin() { longjmp(stopped, 1); }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::uint8_t* end = data + size;
    const std::uint8_t* format_end = std::find(data, end, 0);
    const std::string format(data, format_end);
    const std::uint8_t* text_start = format_end == end ? end : format_end + 1;
    const std::uint8_t* text_end = std::find(text_start, end, 0);
    const std::uint8_t* words_start = text_end == end ? end : text_end + 1;

    const std::size_t text_length =
        std::min<std::size_t>(static_cast<std::size_t>(text_end - text_start), text_area_size - 1);
    char* text = text_area() + text_area_size - 1 - text_length;
    std::memcpy(text, text_start, text_length);
    text[text_length] = '\0';

    const Model expected =
        model(format, text, text_length, words_start, static_cast<std::size_t>(end - words_start));

    std::vector<char> format_copy(format.begin(), format.end());
    format_copy.push_back('\0');
    std::vector<std::uint32_t> args(expected.words);
    chunks.clear();
    bool fatal = false;
    if (setjmp(stopped) == 0) {
        lp_Print(format_copy.data(), args.data());
    } else {
        fatal = true;
    }
    FUZZ_CHECK(fatal == expected.fatal, "fatal path taken exactly for a run or field over 256");
    FUZZ_CHECK(chunks.size() == expected.chunks.size(), "number of chunks");
    for (std::size_t i = 0; i < chunks.size(); i++) {
        if (chunks[i] != expected.chunks[i]) {
            std::fprintf(stderr, "chunk %zu: got %zu bytes, expected %zu\n", i, chunks[i].size(),
                         expected.chunks[i].size());
        }
        FUZZ_CHECK(chunks[i] == expected.chunks[i], "chunk bytes");
    }
    return 0;
}
