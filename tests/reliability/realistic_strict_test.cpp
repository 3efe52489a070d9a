// The realistic 20 MB image boots clean in strict mode, and what strict mode
// costs: the same boot with and without it, side by side.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "board/board.h"
#include "tests/support/boot.h"

namespace {

TEST(RealisticStrict, BootsCleanAtAModestCost) {
    if (!std::filesystem::exists(KORVANE_REALISTIC_IMAGE)) GTEST_SKIP() << "no " << KORVANE_REALISTIC_IMAGE;
    korvane::RunResult runs[2];
    std::string consoles[2];
    for (int strict = 0; strict < 2; strict++) {
        korvane::Board board(korvane::BoardConfig{.strict = strict == 1});
        board.load_elf(KORVANE_REALISTIC_IMAGE);
        board.load_map(KORVANE_REALISTIC_MAP);
        korvane::RunOptions options;
        options.timeout_seconds = 240;
        runs[strict] = board.run(options);
        consoles[strict] = board.console_text();
        ASSERT_EQ(runs[strict].outcome, korvane::Outcome::handoff) << runs[strict].fault;
    }
    EXPECT_EQ(consoles[1], test_support::success_console());
    EXPECT_EQ(consoles[1], consoles[0]);
    EXPECT_EQ(runs[1].instructions, runs[0].instructions);
    EXPECT_EQ(runs[1].registers.gpr, runs[0].registers.gpr);
    const double ratio = runs[1].seconds / runs[0].seconds;
    std::printf("realistic boot: %llu instructions; normal %.2f s, strict %.2f s: %.2fx\n",
                static_cast<unsigned long long>(runs[0].instructions), runs[0].seconds, runs[1].seconds, ratio);
    RecordProperty("instructions", std::to_string(runs[0].instructions));
    RecordProperty("normal_seconds", std::to_string(runs[0].seconds));
    RecordProperty("strict_seconds", std::to_string(runs[1].seconds));
    RecordProperty("strict_ratio", std::to_string(ratio));
    // A loose bound: a loaded machine slows both runs, but strict mode
    // should never cost more than a few times a plain boot.
    EXPECT_LT(ratio, 4.0);
}

}  // namespace
