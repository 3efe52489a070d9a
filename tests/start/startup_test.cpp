// The start-up on the board: coprocessor 0, the run-address probe, the copy
// to the link address, the cache work over it, the variables and the stack,
// for each address the image can be run from.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "board/board.h"
#include "image/constants.h"
#include "start/cp0.h"
#include "tests/support/boot.h"

namespace {

using korvane::Board;
using korvane::BoardConfig;
using korvane::Outcome;
using korvane::RunOptions;
using korvane::TraceEvent;
using test_support::Bytes;
using test_support::LoaderImage;

std::uint8_t pattern_byte(std::uint32_t physical) {
    return static_cast<std::uint8_t>(Board::pattern_word(physical & ~3u) >> (24 - 8 * (physical & 3)));
}

// A stream of made-up bytes: the start-up does not look at it, and its length
// decides the fill in front of the variables.
LoaderImage image_with_stream(std::size_t length) {
    Bytes stream(length);
    for (std::size_t i = 0; i < length; i++) stream[i] = static_cast<std::uint8_t>(i * 7 + 3);
    return test_support::make_image(stream);
}

struct RunAt {
    const char* name;
    std::uint32_t address;  // 0: the ELF through the boot monitor
    bool copies;
};

const RunAt run_addresses[] = {
    {"loaded by the monitor at 0x80060000", 0, true},
    {"raw at the link address 0x81800000", LOADER_LINK_ADDR, false},
    {"raw at the kseg1 load address 0xA0060000", 0xA0060000, true},
    {"raw at the kseg1 alias of the link address", 0xA1800000, true},
};

TEST(StartStartup, ReachesLoaderRunWithTheImageRelocated) {
    const LoaderImage image = image_with_stream(1001);  // leaves a fill
    const std::uint32_t vars_start = image.at("LOADER_VARS_START");
    const std::uint32_t copy_length = vars_start - LOADER_LINK_ADDR;
    ASSERT_GT(copy_length, image.raw.size());

    for (const RunAt& r : run_addresses) {
        SCOPED_TRACE(r.name);
        BoardConfig config;
        config.args = {0xA0A0A0A0, 0x0B0B0B0B, 0xFFFFFFFF, 0};
        auto board = test_support::board_with(image, config, r.address);
        RunOptions options;
        options.stop_at = image.at("loader_run");
        korvane::RunResult result = board->run(options);
        ASSERT_EQ(result.outcome, Outcome::stopped) << result.fault;
        EXPECT_EQ(result.pc, image.at("loader_run"));

        // The relocated copy: the image, then whatever lay behind the copy
        // it was made from (for the run at the link address: what lay there).
        const std::uint32_t run_physical = (r.address ? r.address : KERNEL_LOAD_ADDR) & 0x1FFFFFFF;
        Bytes expected = image.raw;
        for (std::uint32_t i = image.raw.size(); i < copy_length; i++) {
            expected.push_back(pattern_byte(run_physical + i));
        }
        EXPECT_EQ(board->read(LOADER_LINK_ADDR, copy_length), expected);

        // Eight zero variables; the stack and the workspace untouched.
        for (std::uint32_t a = vars_start; a < image.at("LOADER_VARS_END"); a += 4) {
            EXPECT_EQ(board->read_word(a), 0u) << std::hex << a;
        }
        for (std::uint32_t a = image.at("LOADER_VARS_END"); a < image.at("LOADER_WORKSPACE_ADDR") + 64;
             a += 4) {
            ASSERT_EQ(board->read_word(a), Board::pattern_word(a & 0x1FFFFFFF)) << std::hex << a;
        }

        const korvane::Registers regs = board->registers();
        EXPECT_EQ(regs.sp(), image.at("LOADER_STACK_TOP") - 16);
        for (unsigned n = 0; n < 4; n++) EXPECT_EQ(regs.a(n), config.args[n]) << "a" << n;

        // Cache work: each line of the copy, D before I, nothing else.
        std::vector<korvane::CacheOp> lines;
        for (const korvane::CacheOp& op : board->cache_ops()) lines.push_back(op);
        if (!r.copies) {
            EXPECT_TRUE(lines.empty());
        } else {
            ASSERT_EQ(lines.size(), 2 * copy_length / CACHE_LINE_SIZE);
            for (std::size_t i = 0; i < lines.size(); i++) {
                const std::uint32_t line = LOADER_LINK_ADDR + (i / 2) * CACHE_LINE_SIZE;
                ASSERT_EQ(lines[i].op, i % 2 == 0 ? 0x15u : 0x10u) << i;
                ASSERT_EQ(lines[i].address, line) << i;
            }
        }
        std::size_t syncs = 0;
        for (const TraceEvent& e : board->events()) syncs += e.kind == TraceEvent::sync;
        EXPECT_EQ(syncs, r.copies ? 1u : 0u);
    }
}

TEST(StartStartup, StreamEndingOnACacheLineLeavesNoFill) {
    // Find a stream length that ends the image on a line boundary.
    LoaderImage image = image_with_stream(64);
    const std::uint32_t slack = image.at("LOADER_VARS_START") - image.at("LOADER_STREAM_END");
    image = image_with_stream(64 + slack);
    ASSERT_EQ(image.at("LOADER_STREAM_END") % CACHE_LINE_SIZE, 0u);
    ASSERT_EQ(image.at("LOADER_VARS_START"), image.at("LOADER_STREAM_END"));

    auto board = test_support::board_with(image);
    RunOptions options;
    options.stop_at = image.at("loader_run");
    ASSERT_EQ(board->run(options).outcome, Outcome::stopped);
    EXPECT_EQ(board->read(LOADER_LINK_ADDR, image.raw.size()), image.raw);
    EXPECT_EQ(board->cache_ops().size(), 2 * image.raw.size() / CACHE_LINE_SIZE);
}

// The coprocessor-0 writes and barriers in order, with the values written.
struct Cp0Case {
    std::uint32_t status_read, config_read;
    std::uint32_t status_written, config_written;
};

TEST(StartStartup, CoprocessorZeroWritesInOrder) {
    const Cp0Case cases[] = {
        {0x00400004, 0x80008482, 0x10400000, 0x80008483},  // the core's reset state
        {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFE0, 0xFFFFFFFB},
        {0x00000000, 0x00000000, 0x10000000, 0x00000003},
        {0x1000001F, 0x80008480, 0x10000000, 0x80008483},
    };
    const LoaderImage image = image_with_stream(200);
    for (const Cp0Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.status_read << " " << c.config_read);
        BoardConfig config;
        config.status_read = c.status_read;
        config.config_read = c.config_read;
        auto board = test_support::board_with(image, config);
        RunOptions options;
        options.stop_at = image.at("loader_run");
        ASSERT_EQ(board->run(options).outcome, Outcome::stopped);

        struct Expected {
            TraceEvent::Kind kind;
            unsigned reg;
            std::uint32_t value;
        };
        const Expected expected[] = {
            {TraceEvent::mtc0, 18, 0},  {TraceEvent::mtc0, 19, 0},
            {TraceEvent::mtc0, 13, 0},  {TraceEvent::mtc0, 12, c.status_written},
            {TraceEvent::ehb, 0, 0},    {TraceEvent::mtc0, 16, c.config_written},
            {TraceEvent::mtc0, 9, 0},   {TraceEvent::mtc0, 11, 0},
            {TraceEvent::ehb, 0, 0},    {TraceEvent::sync, 0, 0},
        };
        std::vector<TraceEvent> events;
        for (const TraceEvent& e : board->events())
            if (e.kind != TraceEvent::cache) events.push_back(e);
        ASSERT_EQ(events.size(), std::size(expected));
        for (std::size_t i = 0; i < events.size(); i++) {
            EXPECT_EQ(events[i].kind, expected[i].kind) << i;
            if (expected[i].kind == TraceEvent::mtc0) {
                EXPECT_EQ(events[i].reg, expected[i].reg) << i;
                EXPECT_EQ(events[i].select, 0u) << i;
                EXPECT_EQ(events[i].value, expected[i].value) << i;
            }
        }
        // One no-op and no barrier between the Config and the Count writes.
        EXPECT_EQ(events[6].pc, events[5].pc + 8);
        EXPECT_EQ(board->read_word(events[5].pc + 4), 0u);
        // sync comes after the last cache operation, and a0..a3 never moved.
        EXPECT_GT(events[9].pc, board->cache_ops().back().pc);
    }
}

TEST(StartStartup, RealisticImageStartupCost) {
    Board board;
    board.load_elf(KORVANE_REALISTIC_IMAGE);
    board.load_map(KORVANE_REALISTIC_MAP);
    RunOptions options;
    options.stop_at = board.map()->find("loader_run")->address;
    korvane::RunResult result = board.run(options);
    ASSERT_EQ(result.outcome, Outcome::stopped) << result.fault;
    const std::uint32_t words =
        (board.map()->find("LOADER_VARS_START")->address - LOADER_LINK_ADDR) / 4;
    std::printf("start-up of the realistic image: %llu instructions for %u words copied\n",
                static_cast<unsigned long long>(result.instructions), words);
    RecordProperty("startup_instructions", static_cast<int>(result.instructions));
    EXPECT_LT(result.instructions, 6ull * words);
}

}  // namespace
