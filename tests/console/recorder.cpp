/*
 * Keeps what the console code sends in two process-wide vectors, one entry per console_write call
 * and one word per uart_put_char call. print() clears both, runs lp_Print and turns the FatalSpin
 * thrown by lp_fatal_spin into false, so the recordings of a stopped call can still be read.
 * String arguments live in a separate low arena that reset() leaves alone.
 */
#include "tests/console/recorder.h"

#include <sys/mman.h>

#include <cstdlib>
#include <cstring>

#include "console/console.h"

namespace console_test {
namespace {

std::vector<Chunk> recorded_chunks;
std::vector<std::uint32_t> recorded_words;

// Below 4 GiB, so that an address is one argument word as on the board.
char* low_arena() {
    static char* arena = [] {
        void* p = mmap(nullptr, 1 << 20, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_32BIT, -1, 0);
        if (p == MAP_FAILED) {
            std::abort();
        }
        return static_cast<char*>(p);
    }();
    return arena;
}
// Only grows: pointers from low_copy stay valid, and the 1 MiB is a total for the whole process,
// not per test.
std::size_t low_used = 0;

}  // namespace

void reset() {
    recorded_chunks.clear();
    recorded_words.clear();
}

const std::vector<Chunk>& chunks() { return recorded_chunks; }
const std::vector<std::uint32_t>& uart_words() { return recorded_words; }

std::string line() {
    std::string bytes;
    for (std::uint32_t word : recorded_words) {
        bytes.push_back(static_cast<char>(word & 0xFF));
    }
    return bytes;
}

const char* low_copy(const std::string& text) {
    // The 1 counts the NUL, so "abc" takes 4 bytes. The limit must match the size mapped in
    // low_arena.
    if (low_used + text.size() + 1 > (1u << 20)) {
        std::abort();
    }
    char* copy = low_arena() + low_used;
    std::memcpy(copy, text.data(), text.size());
    copy[text.size()] = '\0';
    low_used += text.size() + 1;
    return copy;
}

std::uint32_t address_word(const char* low_text) {
    const auto address = reinterpret_cast<std::uintptr_t>(low_text);
    // The cast below would silently drop the high bits and give lp_Print a wrong address.
    if (address > 0xFFFFFFFFu) {
        std::abort();
    }
    return static_cast<std::uint32_t>(address);
}

bool print(const std::string& format, const std::vector<Arg>& args) {
    std::vector<std::uint32_t> words;
    for (const Arg& arg : args) {
        words.push_back(arg.word);
    }
    // One spare word, so that a conversion taking a word too many reads
    // something harmless instead of past the vector.
    words.push_back(0xDEAD0000);
    reset();
    try {
        lp_Print(format.c_str(), words.data());
    } catch (const FatalSpin&) {
        return false;
    }
    return true;
}

}  // namespace console_test

extern "C" {

void __real_console_write(std::uint32_t context, const char* bytes, std::int32_t length);

void __wrap_console_write(std::uint32_t context, const char* bytes, std::int32_t length) {
    console_test::Chunk chunk{context, bytes, length, {}};
    // A negative length cast to size_t would become a huge count; such a chunk is recorded with
    // its length and empty data.
    if (length > 0) {
        chunk.data.assign(bytes, static_cast<std::size_t>(length));
    }
    // Recorded before forwarding, so the chunk is kept even if the real routine does not return.
    console_test::recorded_chunks.push_back(chunk);
    __real_console_write(context, bytes, length);
}

void uart_put_char(std::uint32_t character) { console_test::recorded_words.push_back(character); }

[[noreturn]] void lp_fatal_spin() { throw console_test::FatalSpin{}; }

}  // extern "C"
