// Strict mode: the loader's memory map enforced, shown with programs/strict.S,
// a miniature loader whose case a0 makes one access each.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

#include "board/board.h"

namespace korvane {
namespace {

// Runs one small loader on boards with the memory map enforced, and checks which accesses fault,
// how the fault is worded and where enforcement ends. run_case puts the case number in a0, loads
// the program, sets the map and runs it; most tests then compare the result. The map is needed
// before run, because strict mode takes its areas from it, while the sizes of the kernel and
// workspace come from the stream header in the loaded image. The last two tests build their own
// boards to vary the map and that header.
const std::string programs = BOARD_TEST_PROGRAMS;
// The same code lives at both addresses: it starts at load, copies itself to link and goes on
// there.
constexpr std::uint32_t load = 0x80060000, link = 0x81800000;

// The map of strict.S, as the image tool would write it for a real loader.
const char* const strict_map =
    "81800000 0 constant LOADER_LINK_ADDR\n"
    "81800600 0 constant LOADER_STREAM_START\n"
    "8180061d 0 constant LOADER_STREAM_END\n"
    "81800620 0 constant LOADER_VARS_START\n"
    "81800640 0 constant LOADER_VARS_END\n"
    "81802640 0 constant LOADER_STACK_TOP\n"
    "81802640 0 constant LOADER_WORKSPACE_ADDR\n"
    "81800000 e0 routine startup\n"
    "818000e0 520 routine loader_run\n";

// Eight lower-case digits with leading zeros, the form that both the fault texts and the map use.
// The result can therefore replace an address in the map text without shifting the rest.
std::string hex8(std::uint32_t v) {
    char b[16];
    std::snprintf(b, sizeof b, "%08x", v);
    return b;
}

// The board is kept with the result so that a test can still read its memory or run it further.
struct StrictRun {
    std::unique_ptr<Board> board;
    RunResult result;
};

// The timeout is set to 10 seconds whatever the caller passed; the other options are kept.
StrictRun run_case(unsigned n, bool strict = true, RunOptions options = {}) {
    StrictRun r;
    r.board = std::make_unique<Board>(BoardConfig{.args = {n, 0, 0, 0}, .strict = strict});
    r.board->load_elf(programs + "/strict.elf");
    r.board->set_map(SymbolMap::parse(strict_map, "strict.map"));
    options.timeout_seconds = 10;
    r.result = r.board->run(options);
    return r;
}

TEST(Strict, TheLoadersOwnAccessesRunClean) {
    StrictRun r = run_case(0);
    ASSERT_EQ(r.result.outcome, Outcome::halt) << r.result.fault;
    EXPECT_EQ(r.result.routine, "loader_run");
    // The workspace starts at 0x81802640 and is 31960 bytes long, 0x7CD8, so it ends at 0x8180A318
    // and its last word is at 0x8180A314. Case 5 stores one word further on and faults.
    EXPECT_EQ(r.board->read_word(0x8180A314), r.board->read_word(0x81800620)) << "the workspace's last word";
}

TEST(Strict, EachViolationIsAFaultThatNamesTheAccess) {
    // The cases probe the edges of the areas. Case 16 reads a word at 8180061c whose first byte
    // still belongs to the stream and whose second does not, so checking the start address alone
    // would miss it. Case 11 repeats case 1 through kseg1: the area is the same, but the text
    // keeps the address that the program used. Cases 12 and 13 have tests of their own below.
    struct Case {
        unsigned n;
        const char* access;  // width, direction, address as the program gave it
        const char* area;
        const char* routine;
    } const cases[] = {
        {1, "4-byte write of 00000000 to 8005fffc", "below the kernel load address 80060000", "loader_run"},
        {2, "2-byte write of 0000 to 80061000", "beyond the kernel's 4096 bytes (which end at 80061000)",
         "loader_run"},
        {3, "4-byte write of 00000000 to 81800010", "in the relocated copy's code and texts", "loader_run"},
        {4, "1-byte write of 00 to 8180061d", "in the fill behind the stream, which ends at 8180061d",
         "loader_run"},
        {5, "4-byte write of 00000000 to 8180a318", "beyond the probability workspace, which ends at 8180a318",
         "loader_run"},
        {6, "4-byte write of 00000000 to 83000000", "beyond the probability workspace", "loader_run"},
        {7, "1-byte read from 80060001",
         "at or above the end of the 1 byte written so far (80060001): the stale loaded copy", "loader_run"},
        {8, "4-byte read from 80060100", "before any kernel byte is written: the stale loaded copy", "loader_run"},
        {9, "1-byte read from 8180061d", "in the fill behind the stream", "loader_run"},
        {10, "4-byte read from 80001000", "below the kernel load address", "loader_run"},
        {11, "4-byte write of 00000000 to a005fffc", "below the kernel load address", "loader_run"},
        {14, "4-byte write of 00000000 to 81802000", "in the loader stack) before loader_run", "startup"},
        {15, "4-byte write of 00000000 to 80060800", "in the kernel output region) before loader_run", "startup"},
        {16, "4-byte read from 8180061c", "its byte at 8180061d lies in the fill behind the stream", "loader_run"},
        {17, "1-byte write of 00 to 80061000", "beyond the kernel's 4096 bytes", "loader_run"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        StrictRun r = run_case(c.n);
        ASSERT_EQ(r.result.outcome, Outcome::fault) << outcome_name(r.result.outcome);
        const std::string& f = r.result.fault;
        // rfind with position 0 matches at the start of the string only, so the text has to begin
        // with the access.
        EXPECT_EQ(f.rfind(std::string("memory map: ") + c.access + " (", 0), 0u) << f;
        EXPECT_NE(f.find(c.area), std::string::npos) << f;
        EXPECT_NE(f.find(", at pc " + hex8(r.result.pc) + " in " + c.routine), std::string::npos) << f;
        EXPECT_EQ(r.result.routine, c.routine);
        // The pc is the access itself: in the case's own slot, a load or a store.
        const bool startup = c.n == 14 || c.n == 15;
        // Cases 14 and 15 make their access during the start-up, before the jump to the relocated
        // copy, so their pc lies near load. The others each have a slot of 0x40 bytes behind link
        // + 0x100.
        const std::uint32_t slot = startup ? load : link + 0x100 + 0x40 * c.n;
        EXPECT_GE(r.result.pc, slot);
        EXPECT_LT(r.result.pc, slot + (startup ? 0x24 : 0x40));
        // The top six bits are the MIPS primary opcode, and these loads and stores lie between
        // 0x20 and 0x2E. A pc that pointed at a neighbouring branch or arithmetic instruction
        // would fall outside.
        const std::uint32_t op = r.board->read_word(r.result.pc) >> 26;
        EXPECT_TRUE(op >= 0x20 && op <= 0x2E) << std::hex << op;

        // Without strict mode the same program just spins.
        StrictRun plain = run_case(c.n, false);
        // This shows that the board itself accepts the access, so the fault above came from the
        // memory map and not from unmapped or misaligned memory.
        EXPECT_EQ(plain.result.outcome, Outcome::halt) << plain.result.fault;
    }
}

TEST(Strict, RunningTheLoadedCopyAgainIsAFault) {
    StrictRun r = run_case(12);
    ASSERT_EQ(r.result.outcome, Outcome::fault);
    // The pc is the address that could not be fetched, not that of the jump leading there.
    EXPECT_EQ(r.result.pc, load + 0xF8);
    EXPECT_EQ(r.result.fault,
              "memory map: instruction fetch from 800600f8 (in the kernel output region before any kernel "
              "byte is written: the stale loaded copy) once loader_run runs");
    EXPECT_EQ(r.result.routine, "") << "the loaded copy is no longer the loader's code";
}

// The kernel of case 13 stores below itself and spins: after the hand-off
// nothing is enforced, and the loader's map names none of the kernel's code.
TEST(Strict, NothingIsEnforcedOrNamedAfterTheHandOff) {
    RunOptions options;
    options.run_kernel = true;
    options.routine_totals = true;
    StrictRun r = run_case(13, true, options);
    ASSERT_TRUE(r.result.handoff);
    ASSERT_EQ(r.result.outcome, Outcome::halt) << r.result.fault;
    EXPECT_EQ(r.result.pc, load + 4);
    EXPECT_EQ(r.result.routine, "");
    // The word that the kernel stored below the load address, which case 1 shows to be a fault
    // while the loader runs.
    EXPECT_EQ(r.board->read_word(0x80000100), load);
    // The start-up ran in the loaded copy, at the very addresses that the
    // kernel runs at later: only its own instructions go to "startup".
    EXPECT_LT(r.result.routine_instructions.at("startup"), r.result.handoff->instructions);
    EXPECT_GT(r.result.routine_instructions.at("(outside the map)"), 0u);

    // Stopped at the hand-off and run on: the same.
    StrictRun stepwise = run_case(13);
    ASSERT_EQ(stepwise.result.outcome, Outcome::handoff) << stepwise.result.fault;
    EXPECT_EQ(stepwise.result.routine, "");
    // The second run starts from the hand-off and goes on into the kernel without run_kernel being
    // set.
    RunResult on = stepwise.board->run(RunOptions{.timeout_seconds = 10});
    EXPECT_EQ(on.outcome, Outcome::halt) << on.fault;
    EXPECT_EQ(on.routine, "");
}

// The map is checked when it is needed, not when it is set: each setup succeeds, and the error
// comes from run and again from memory_map.
TEST(Strict, NeedsTheLoadersMap) {
    struct Case {
        const char* name;
        std::function<void(Board&)> setup;
        const char* message;
    } const cases[] = {
        {"no map", [](Board&) {}, "strict mode needs the loader's map"},
        {"no stack top",
         [](Board& b) {
             std::string map = strict_map;
             // 37 is the length of this line with its newline. The workspace line has the same
             // address and stays.
             map.erase(map.find("81802640 0 constant LOADER_STACK_TOP\n"), 37);
             b.set_map(SymbolMap::parse(map));
         },
         "the map has no LOADER_STACK_TOP"},
        {"no loader_run",
         [](Board& b) {
             std::string map = strict_map;
             // Without a length, erase removes everything to the end, which is right only while
             // loader_run is the last line of the map.
             map.erase(map.find("818000e0 520 routine loader_run\n"));
             b.set_map(SymbolMap::parse(map));
         },
         "the map has no loader_run"},
        {"out of order",
         [](Board& b) {
             std::string map = strict_map;
             // Moves the stream end to 81800700, past the start of the variables at 81800620.
             map.replace(map.find("8180061d"), 8, "81800700");
             b.set_map(SymbolMap::parse(map));
         },
         "out of order"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Board board(BoardConfig{.strict = true});
        board.load_elf(programs + "/strict.elf");
        c.setup(board);
        try {
            board.run();
            ADD_FAILURE() << "ran without a usable map";
        } catch (const BoardError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
        EXPECT_THROW(board.memory_map(), BoardError);
    }
}

// The kernel region and the workspace follow the stream header as the loaded
// image holds it; a size the loader refuses leaves no kernel region, and a
// refused properties byte no workspace.
TEST(Strict, MemoryMapFollowsTheStreamHeader) {
    constexpr std::uint32_t workspace = 0x81802640;
    // The header is 13 bytes: properties first, and the size in the last eight, low byte first. 0,
    // 0, 7a, 1 is 0x17A0000, the largest size because load plus that is exactly 0x81800000, where
    // the relocated copy begins. The workspace is 4 * (1846 + (768 << (lc + lp))) bytes: 10456 for
    // a sum of 0 and 31960 for 3. A stream end of 8180060c leaves 12 bytes, too few for the size
    // but enough for the properties.
    struct Case {
        const char* name;
        std::vector<std::uint8_t> header;  // written over the stream's first bytes
        std::uint32_t stream_end;          // LOADER_STREAM_END in the map
        std::uint32_t kernel_size, workspace_bytes;
    } const cases[] = {
        {"as built", {}, 0x8180061d, 0x1000, 31960},
        {"smallest size", {0x6d, 0, 0, 0x80, 0, 1, 0, 0, 0, 0, 0, 0, 0}, 0x8180061d, 1, 31960},
        {"largest size", {0x6d, 0, 0, 0x80, 0, 0, 0, 0x7a, 1, 0, 0, 0, 0}, 0x8180061d, 0x17A0000, 31960},
        {"one byte more", {0x6d, 0, 0, 0x80, 0, 1, 0, 0x7a, 1, 0, 0, 0, 0}, 0x8180061d, 0, 31960},
        {"size 0", {0x6d, 0, 0, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0x8180061d, 0, 31960},
        {"high half", {0x6d, 0, 0, 0x80, 0, 0, 0x10, 0, 0, 0, 0, 0, 1}, 0x8180061d, 0, 31960},
        {"all ones", {0x6d, 0, 0, 0x80, 0, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff}, 0x8180061d, 0, 31960},
        {"lc 0 lp 0", {0}, 0x8180061d, 0x1000, 10456},
        {"lc 8 lp 4", {224}, 0x8180061d, 0x1000, 12590296},
        {"properties 225", {225}, 0x8180061d, 0x1000, 0},
        {"short header", {}, 0x8180060c, 0, 31960},
        {"empty stream", {}, 0x81800600, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Board board;
        board.load_elf(programs + "/strict.elf");
        std::string map = strict_map;
        map.replace(map.find("8180061d"), 8, hex8(c.stream_end));
        board.set_map(SymbolMap::parse(map));
        // Offset 0x600 is the stream start, 0x81800600, seen from the load address. A one-byte
        // header replaces just the properties and keeps the size of the built image.
        if (!c.header.empty()) board.write(load + 0x600, c.header);
        const MemoryMap m = board.memory_map();
        EXPECT_EQ(m.kernel_size, c.kernel_size);
        EXPECT_EQ(m.kernel, load);
        // A refused size of 0 makes the end equal to the start, an empty region; the workspace
        // below works the same way.
        EXPECT_EQ(m.kernel_end, load + c.kernel_size);
        EXPECT_EQ(m.workspace, workspace);
        EXPECT_EQ(m.workspace_end, workspace + c.workspace_bytes);
        EXPECT_EQ(m.stream_end, c.stream_end);
        EXPECT_EQ(m.loader_run, 0x818000E0u);
        // Properties are missing only when the stream is empty. The refused value 225 is still
        // reported, and only its workspace is empty.
        EXPECT_EQ(m.properties.has_value(), c.stream_end != 0x81800600);
    }
}

}  // namespace
}  // namespace korvane
