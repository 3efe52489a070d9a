// The console-test program: the real board build of the console code.
#include <cstdint>

#include "console/console.h"
#include "tests/console/console_cases.h"

// Loads the selector once and either makes a single one-byte console_write or runs the whole case
// table. The load is volatile because the word is stored from outside the program, where the
// compiler cannot see it.
extern "C" void console_test_main() {
    const std::uint32_t selector =
        *reinterpret_cast<volatile const std::uint32_t*>(CONSOLE_TEST_SELECTOR_ADDR);
    const char character = 'A';
    const char line_feed = '\n';
    const char nul = '\0';
    if (selector == CONSOLE_TEST_ONE_CHARACTER) {
        console_write(0, &character, 1);
    } else if (selector == CONSOLE_TEST_ONE_LINE_FEED) {
        console_write(0, &line_feed, 1);
    } else if (selector == CONSOLE_TEST_ONE_NUL) {
        console_write(0, &nul, 1);
    } else {
        // On the board a pointer is one word, so the string's own address is passed.
        console_cases::run_all_cases(
            [](const char* text) { return reinterpret_cast<std::uint32_t>(text); });
    }
}
