// A failed check in a fuzz harness: say which, then abort so that libFuzzer
// saves the input.
#pragma once

#include <cstdio>
#include <cstdlib>

#define FUZZ_CHECK(condition, message)                                              \
    do {                                                                            \
        if (!(condition)) {                                                         \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, \
                         message);                                                  \
            std::abort();                                                           \
        }                                                                           \
    } while (0)
