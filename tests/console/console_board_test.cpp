// The board build of the console on the emulated board: the console-test
// program's bytes and UART accesses, and the stack its deepest call needs.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "board/board.h"
#include "tests/console/console_cases.h"
#include "tests/console/recorder.h"

namespace {

using korvane::Board;
using korvane::BoardConfig;
using korvane::Outcome;
using korvane::UartAccess;

const std::string program = KORVANE_CONSOLE_TEST_ELF;

korvane::RunResult run_program(Board& board, std::uint32_t selector) {
    board.load_elf(program);
    board.write_word(CONSOLE_TEST_SELECTOR_ADDR, selector);
    korvane::RunOptions options;
    options.timeout_seconds = 30;
    options.instruction_limit = 20'000'000;
    korvane::RunResult result = board.run(options);
    EXPECT_EQ(result.outcome, Outcome::halt)
        << korvane::outcome_name(result.outcome) << " at " << std::hex << result.pc << ": "
        << result.fault;
    return result;
}

UartAccess load(std::uint32_t value) { return {UartAccess::lsr_load, value}; }
UartAccess store(std::uint32_t word) { return {UartAccess::thr_store, word}; }

std::string describe(const std::vector<UartAccess>& accesses) {
    std::string text;
    char item[32];
    for (const UartAccess& a : accesses) {
        std::snprintf(item, sizeof item, "%s%02x ", a.kind == UartAccess::lsr_load ? "L" : "S",
                      a.value);
        text += item;
    }
    return text;
}

// The same cases through the host build of the console.
void run_cases_on_host() {
    console_test::reset();
    console_cases::run_all_cases([](const char* text) {
        return console_test::address_word(console_test::low_copy(text));
    });
}

TEST(console_board, ProgramBytesEqualTheHostBuild) {
    run_cases_on_host();
    const std::string expected = console_test::line();
    const std::vector<std::uint32_t> expected_words = console_test::uart_words();
    ASSERT_EQ(expected.size(), 455u) << "the host build no longer prints every case";

    Board board;
    run_program(board, CONSOLE_TEST_ALL);
    const std::vector<std::uint8_t>& console = board.console();
    EXPECT_EQ(std::string(console.begin(), console.end()), expected);

    // The words stored to THR, too: each byte widened as a signed 8-bit
    // value, so 0x80..0xFF arrive with bits 31..8 set.
    std::vector<std::uint32_t> stored;
    for (const UartAccess& a : board.uart_accesses()) {
        if (a.kind == UartAccess::thr_store) {
            stored.push_back(a.value);
        }
    }
    EXPECT_EQ(stored, expected_words);
}

struct SequenceCase {
    const char* name;
    std::uint32_t selector;
    std::uint32_t lsr_value;
    std::vector<UartAccess> accesses;
};

class ConsoleBoardSequence : public testing::TestWithParam<SequenceCase> {};

TEST_P(ConsoleBoardSequence, MakesExactlyTheseAccesses) {
    const SequenceCase& c = GetParam();
    BoardConfig config;
    config.lsr_value = c.lsr_value;
    Board board(config);
    run_program(board, c.selector);
    EXPECT_EQ(board.uart_accesses(), c.accesses) << describe(board.uart_accesses());
}

INSTANTIATE_TEST_SUITE_P(
    console_board, ConsoleBoardSequence,
    testing::Values(
        SequenceCase{"character", CONSOLE_TEST_ONE_CHARACTER, 0x60,
                     {load(0x60), store(0x41), load(0x60)}},
        SequenceCase{"character_thre_only", CONSOLE_TEST_ONE_CHARACTER, 0x20,
                     {load(0x20), store(0x41), load(0x20)}},
        SequenceCase{"character_all_bits", CONSOLE_TEST_ONE_CHARACTER, 0xFF,
                     {load(0xFF), store(0x41), load(0xFF)}},
        SequenceCase{"line_feed", CONSOLE_TEST_ONE_LINE_FEED, 0x60,
                     {load(0x60), store(0x0A), load(0x60), load(0x60), store(0x0D), load(0x60)}},
        SequenceCase{"nul", CONSOLE_TEST_ONE_NUL, 0x60, {}}),
    [](const testing::TestParamInfo<SequenceCase>& info) { return std::string(info.param.name); });

// While LSR reads without THRE no store happens, before the character or
// after it; a value with THRE and other bits set lets it go on.
struct BusyCase {
    const char* name;
    std::uint32_t busy;
    int loads;
    std::uint32_t ready;
};

class ConsoleBoardBusyLine : public testing::TestWithParam<BusyCase> {};

TEST_P(ConsoleBoardBusyLine, WaitsForThreBeforeAndAfterTheStore) {
    const BusyCase& c = GetParam();
    BoardConfig config;
    config.lsr_value = c.ready;
    std::vector<UartAccess> expected;
    // Busy before the store.
    for (int i = 0; i < c.loads; ++i) {
        config.lsr_script.push_back(c.busy);
        expected.push_back(load(c.busy));
    }
    config.lsr_script.push_back(c.ready);
    expected.push_back(load(c.ready));
    expected.push_back(store(0x41));
    // Busy again after it: the call returns only once THRE shows.
    for (int i = 0; i < c.loads; ++i) {
        config.lsr_script.push_back(c.busy);
        expected.push_back(load(c.busy));
    }
    expected.push_back(load(c.ready));

    Board board(config);
    run_program(board, CONSOLE_TEST_ONE_CHARACTER);
    EXPECT_EQ(board.uart_accesses(), expected) << describe(board.uart_accesses());
    EXPECT_EQ(board.console(), std::vector<std::uint8_t>{0x41});
}

INSTANTIATE_TEST_SUITE_P(
    console_board, ConsoleBoardBusyLine,
    testing::Values(BusyCase{"temt_only_once", 0x40, 1, 0x60},
                    BusyCase{"data_ready_3_times", 0x01, 3, 0x60},
                    BusyCase{"all_but_thre_temt_5_times", 0x9F, 5, 0x61},
                    BusyCase{"all_but_thre_twice", 0xDF, 2, 0x61},
                    BusyCase{"nothing_100_times", 0x00, 100, 0x20}),
    [](const testing::TestParamInfo<BusyCase>& info) { return std::string(info.param.name); });

// The deepest console call (console_printf -> lp_Print -> console_write ->
// uart_put_char) must fit the loader's 8 KiB stack with room to spare.  RAM
// holds the board's pattern until written, so the lowest word that differs
// from it is as deep as the stack went.
TEST(console_board, StackStaysWellInsideTheLoaderStack) {
    Board board;
    run_program(board, CONSOLE_TEST_ALL);

    constexpr std::uint32_t top = CONSOLE_TEST_STACK_TOP;
    constexpr std::uint32_t window = 0x10000;
    const std::vector<std::uint8_t> bytes = board.read(top - window, window);
    std::uint32_t lowest = top;
    for (std::uint32_t offset = 0; offset < window; offset += 4) {
        const std::uint32_t address = top - window + offset;
        const std::uint32_t word = std::uint32_t{bytes[offset]} << 24 |
                                   std::uint32_t{bytes[offset + 1]} << 16 |
                                   std::uint32_t{bytes[offset + 2]} << 8 | bytes[offset + 3];
        if (word != Board::pattern_word(address - korvane::board_map::kseg0)) {
            lowest = address;
            break;
        }
    }
    const std::uint32_t depth = top - lowest;
    RecordProperty("stack_bytes", static_cast<int>(depth));
    std::printf("console-test stack depth: %u bytes below 0x%08x (the program's own frame "
                "included)\n",
                depth, top);
    EXPECT_GT(depth, 256u) << "lp_Print's field buffer must be on the stack";
    EXPECT_LT(depth, 1024u);
}

}  // namespace
