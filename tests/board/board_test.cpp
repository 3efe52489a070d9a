// The emulated board, exercised with the small programs in programs/.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "board/board.h"

namespace korvane {
namespace {

// Boots small MIPS programs on an emulated Board and compares what happened with values worked out
// by hand. An image goes in through load_elf or load_raw, run executes it and returns a RunResult
// with outcome, pc, registers and counts, and memory, console, UART log and trace events are then
// read from the Board itself. That state stays with the Board after a run, so the table-driven
// tests build a new one for each case. Expected pcs and instruction counts follow the instruction
// layout of the programs, so changing a program means working out its numbers again here.
const std::string programs = BOARD_TEST_PROGRAMS;
// A kseg0 address, physical offset 0x60000. Expected pcs are written as load plus the offset of
// the instruction within the program.
constexpr std::uint32_t load = 0x80060000;

std::string program(const std::string& name) { return programs + "/" + name + ".elf"; }

// A file that cannot be opened gives an empty vector and no error, so the tests that compare or
// patch the bytes assert a size first. The stream-buffer iterators read the bytes raw, whitespace
// included.
std::vector<std::uint8_t> file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

RunResult boot(Board& board, const std::string& name, RunOptions options = {}) {
    board.load_elf(program(name));
    // A timeout of 60 is taken as "not set by the test" and shortened to 10 seconds, so asking for
    // exactly 60 has no effect. Other values pass through, such as the 0.3 of the wall-clock test.
    options.timeout_seconds = options.timeout_seconds == 60 ? 10 : options.timeout_seconds;
    return board.run(options);
}

// MIPS register numbers, used as indexes into registers.gpr. They are not one run: t7 is 15, but
// t8 and t9 are 24 and 25.
constexpr unsigned t0 = 8, t1 = 9, t2 = 10, t3 = 11, t4 = 12, t5 = 13, t7 = 15, t8 = 24, t9 = 25;

// --- memory -------------------------------------------------------------------

TEST(Memory, PatternIsNonZeroAndTellsWordsApart) {
    Board board;
    // Physical offsets: the first two words, the load offset, and the last words of 32 and 64 MiB.
    // The last one is read back below, so the default board needs RAM up to 0x83FFFFFF.
    for (std::uint32_t p : {0u, 4u, 0x60000u, 0x1FFFFFCu, 0x3FFFFFCu}) {
        std::uint32_t w = Board::pattern_word(p);
        EXPECT_NE(w, 0u);
        // The neighbour is computed and not read from the board, so this also works for 0x3FFFFFC,
        // whose neighbour lies past the end of RAM.
        EXPECT_NE(w, Board::pattern_word(p + 4));
        EXPECT_EQ(board.read_word(0x80000000 + p), w) << std::hex << p;
        EXPECT_EQ(board.read_word(0xA0000000 + p), w) << std::hex << p;
    }
}

TEST(Memory, LoadedBytesReplaceThePatternAndNothingElse) {
    Board board;
    board.load_elf(program("halt"));
    auto bin = file_bytes(programs + "/halt.bin");
    ASSERT_FALSE(bin.empty());
    EXPECT_EQ(board.read(load, bin.size()), bin);
    // pattern_word takes the physical offset, without the segment bits: load - 4 is 0x8005FFFC,
    // hence 0x5FFFC. This word and the one straight after the image would show a load that spilled
    // over either end.
    EXPECT_EQ(board.read_word(load - 4), Board::pattern_word(0x5FFFC));
    EXPECT_EQ(board.read_word(load + bin.size()), Board::pattern_word(0x60000 + bin.size()));
}

TEST(Memory, OutsideRamThrows) {
    // 32 MiB is 0x02000000 bytes, so RAM in kseg0 ends just below 0x82000000.
    Board board(BoardConfig{.ram_mib = 32});
    EXPECT_NO_THROW(board.read(0x81FFFFFC, 4));
    // Starts inside RAM but runs to 0x82000001. The whole range has to fit, not just its first
    // byte.
    EXPECT_THROW(board.read(0x81FFFFFE, 4), BoardError);
    EXPECT_THROW(board.read(0x82000000, 1), BoardError);
    EXPECT_THROW(board.read(0xB8020000, 4), BoardError);
    // The bare physical offset of the load address. Reads take segment addresses, so it is refused
    // although RAM exists at that offset.
    EXPECT_THROW(board.read(0x00060000, 4), BoardError);
    // The constructor itself refuses the size, before there is a board to load. 512 MiB would fill
    // the whole kseg0 segment.
    EXPECT_THROW(Board(BoardConfig{.ram_mib = 0}), BoardError);
    EXPECT_THROW(Board(BoardConfig{.ram_mib = 512}), BoardError);
}

// kseg0 and kseg1 are the same bytes to the guest, and RAM ends where it is
// configured to.
TEST(Memory, SegmentsAliasAndRamEndsAtItsSize) {
    // The program ends by reading the word at 0x83FFFFFC. With 64 MiB that is the last word of RAM
    // and the run goes on to its halt; with 32 MiB the same load faults. What it did before that
    // load is checked in both cases.
    struct Case {
        std::uint32_t ram_mib;
        Outcome outcome;
    } cases[] = {{64, Outcome::halt}, {32, Outcome::fault}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ram_mib);
        Board board(BoardConfig{.ram_mib = c.ram_mib});
        RunResult r = boot(board, "alias");
        ASSERT_EQ(r.outcome, c.outcome) << r.fault;
        EXPECT_EQ(r.registers.gpr[t3], 0x12345678u);
        EXPECT_EQ(r.registers.gpr[t4], 0x9abcdef0u);
        // The word right after the two stored ones still holds the pattern, so the stores touched
        // nothing beyond their own eight bytes.
        EXPECT_EQ(r.registers.gpr[t5], Board::pattern_word(0x100008));
        // One word is read back through kseg0 and the other through kseg1, which shows that the
        // host's view aliases in the same way as the guest's.
        EXPECT_EQ(board.read_word(0x80100000), 0x12345678u);
        EXPECT_EQ(board.read_word(0xA0100004), 0x9abcdef0u);
        if (c.outcome == Outcome::halt) {
            EXPECT_EQ(r.registers.gpr[t7], Board::pattern_word(0x3FFFFFC));
        } else {
            EXPECT_EQ(r.pc, load + 0x34);
            EXPECT_NE(r.fault.find("read from unmapped address 83fffffc"), std::string::npos) << r.fault;
        }
    }
}

// --- the boot monitor -----------------------------------------------------------

TEST(Monitor, EntryRegistersAndCp0State) {
    // status and config_read are what the program must see when it reads the two CP0 registers.
    // Without an override they are the entry values; with status_read or config_read set, the
    // override is returned instead, even when it is 0.
    struct Case {
        const char* name;
        BoardConfig config;
        std::uint32_t status, config_read;
    } cases[] = {
        {"defaults", {}, 0x00400004, 0x80008482},
        {"args", {.args = {1, 2, 0xFFFFFFFF, 0}}, 0x00400004, 0x80008482},
        {"entry values", {.entry_status = 0x10000000, .entry_config = 0x80008483}, 0x10000000, 0x80008483},
        {"read overrides",
         {.status_read = 0xFFFFFFFF, .config_read = 0},
         0xFFFFFFFF, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Board board(c.config);
        RunOptions options;
        options.checkpoints = {load};
        RunResult r = boot(board, "entry", options);
        ASSERT_EQ(r.outcome, Outcome::halt) << r.fault;
        // at() throws if the checkpoint was not reached, so this checks both that the program was
        // entered at load and that the count was still zero there.
        EXPECT_EQ(r.checkpoints.at(load), 0u) << "the monitor's stub is not counted";
        EXPECT_GT(r.monitor_instructions, 0u);
        // The program leaves the Status it read in t8 and the Config it read in t9.
        EXPECT_EQ(r.registers.gpr[t8], c.status);
        EXPECT_EQ(r.registers.gpr[t9], c.config_read);
        for (unsigned n = 0; n < 4; ++n) EXPECT_EQ(r.registers.a(n), c.config.args[n]);
        // Registers 4 to 7 are the arguments, and t8 and t9 were written by the program. The rest
        // must be zero on entry, so that a program cannot come to depend on leftovers of the
        // monitor. Register 0 is left out because it reads as zero by definition.
        for (unsigned n = 1; n < 32; ++n)
            if ((n < 4 || n > 7) && n != t8 && n != t9) EXPECT_EQ(r.registers.gpr[n], 0u) << "gpr " << n;
    }
}

TEST(Monitor, RawImageIsEnteredAtItsFirstByte) {
    // The first two addresses are the same RAM through kseg0 and kseg1, and the pc has to keep the
    // segment it was entered by. The image runs at four places unchanged, so it must not hold
    // absolute addresses of its own.
    for (std::uint32_t at : {0x80060000u, 0xA0060000u, 0x81800000u, 0x80001000u}) {
        SCOPED_TRACE(at);
        Board board;
        board.load_raw(file_bytes(programs + "/entry.bin"), at);
        RunOptions options;
        options.checkpoints = {at};
        RunResult r = board.run(options);
        ASSERT_EQ(r.outcome, Outcome::halt) << r.fault;
        // The program spins at its third instruction, offset 8, wherever it was placed.
        EXPECT_EQ(r.pc, at + 8);
        EXPECT_EQ(r.checkpoints.at(at), 0u);
    }
}

TEST(Monitor, RefusesBadImages) {
    const auto good = file_bytes(program("entry"));
    // The truncated case cuts the file to 0x100 bytes, which only damages a file longer than that.
    ASSERT_GT(good.size(), 0x100u);
    // Writes v most significant byte first, as a big-endian ELF file stores it: i = 0 shifts by
    // 24, i = 3 by 0, so 0xC0000000 becomes C0 00 00 00.
    auto put32 = [](std::vector<std::uint8_t>& f, std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) f[at + i] = std::uint8_t(v >> (24 - 8 * i));
    };
    // The program header table is expected straight after the 52-byte ELF header. Each entry is 32
    // bytes long and has its type at +0 and its virtual address at +8; the entry point is at
    // offset 24 of the ELF header.
    const std::uint32_t phoff = 0x34;
    // Each case damages one thing in a copy of a good file and names a part of the message
    // expected for it, so a refusal for some other reason does not pass.
    struct Case {
        const char* name;
        std::function<void(std::vector<std::uint8_t>&)> damage;
        const char* message;
    } cases[] = {
        {"magic", [](auto& f) { f[1] = 'X'; }, "not an ELF file"},
        {"class", [](auto& f) { f[4] = 2; }, "not a 32-bit ELF file"},
        {"little-endian", [](auto& f) { f[5] = 1; }, "not a big-endian"},
        {"machine", [](auto& f) { f[19] = 3; }, "not a MIPS executable"},
        {"relocatable", [](auto& f) { f[17] = 1; }, "not an executable"},
        {"no PT_LOAD", [&](auto& f) { put32(f, phoff, 0); }, "0 loadable segments"},
        {"two PT_LOADs",
         [&](auto& f) {
             // Copies the first program header into the slot behind it, then raises the low byte
             // of the header count, offset 45, to 2. Both entries then describe the same segment.
             std::copy(f.begin() + phoff, f.begin() + phoff + 32, f.begin() + phoff + 32);
             f[45] = 2;
         },
         "2 loadable segments"},
        {"segment past RAM", [&](auto& f) { put32(f, phoff + 8, 0x84000000); }, "does not lie word-aligned in RAM"},
        {"segment in kseg2", [&](auto& f) { put32(f, phoff + 8, 0xC0000000); }, "does not lie word-aligned in RAM"},
        {"entry outside RAM", [&](auto& f) { put32(f, 24, 0xBFC00000); }, "the entry bfc00000"},
        {"truncated", [](auto& f) { f.resize(0x100); }, "run past the end of the file"},
        {"header only", [](auto& f) { f.resize(40); }, "not an ELF file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new copy for each case, so that damage does not add up and hide a later check behind
        // an earlier one.
        auto bytes = good;
        c.damage(bytes);
        Board board;
        try {
            board.load_elf(bytes, "bad.elf");
            ADD_FAILURE() << "accepted";
        } catch (const BoardError& e) {
            // The message has to begin its account with the name given to load_elf, so that a user
            // can tell which file was refused.
            EXPECT_NE(std::string(e.what()).find(std::string("bad.elf: ") + ""), std::string::npos);
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
    Board board;
    // An address that is not word-aligned.
    EXPECT_THROW(board.load_raw({0, 0, 0, 0}, 0x80060002), BoardError);
    // Eight bytes from 0x83FFFFFC end four bytes past 64 MiB.
    EXPECT_THROW(board.load_raw(std::vector<std::uint8_t>(8), 0x83FFFFFC), BoardError);
    EXPECT_THROW(board.load_elf(programs + "/no-such.elf"), BoardError);
    // The three refused loads above used this same board, so this also shows that a refused load
    // does not leave something runnable behind.
    EXPECT_THROW(board.run(), BoardError) << "nothing loaded";
}

// --- the UART -------------------------------------------------------------------

using A = UartAccess;
constexpr A::Kind L = A::lsr_load, S = A::thr_store;

// Each load of the line status takes the next value of the script, and once the script is used up
// the steady value 0x60 is returned. The program goes on when bit 0x20 is set: 0x00, 0x40 and 0x9F
// keep it waiting and 0x61 lets it store. It polls before and after each store, which is why 0xDF
// and 0x20 follow the first byte and two loads of 0x60 surround the second.
TEST(Uart, PolledOutputAndLineStatusScript) {
    struct Case {
        const char* name;
        std::vector<std::uint32_t> script;
        std::vector<UartAccess> accesses;
    } cases[] = {
        {"THRE always set", {},
         {{L, 0x60}, {S, 0x41}, {L, 0x60}, {L, 0x60}, {S, 0xFFFFFF8A}, {L, 0x60}}},
        {"THRE clear for a while", {0x00, 0x40, 0x9F, 0x61, 0xDF, 0x20},
         {{L, 0x00}, {L, 0x40}, {L, 0x9F}, {L, 0x61}, {S, 0x41}, {L, 0xDF}, {L, 0x20},
          {L, 0x60}, {S, 0xFFFFFF8A}, {L, 0x60}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Board board(BoardConfig{.lsr_script = c.script});
        RunResult r = boot(board, "uart");
        ASSERT_EQ(r.outcome, Outcome::halt) << r.fault;
        EXPECT_EQ(board.uart_accesses(), c.accesses);
        // The log keeps the whole register value, 0xFFFFFF8A, while the console receives its low
        // byte, 0x8A.
        EXPECT_EQ(board.console(), (std::vector<std::uint8_t>{0x41, 0x8A}));
    }
}

TEST(Uart, WaitOnAClearLineIsAHaltOnlyOnceTheScriptIsSpent) {
    // A long script of "busy" values: the wait loop spins with its registers
    // unchanged, but the device will change, so it is no halt.
    Board waits(BoardConfig{.lsr_script = std::vector<std::uint32_t>(5000, 0x00)});
    RunResult r = boot(waits, "uart");
    ASSERT_EQ(r.outcome, Outcome::halt) << r.fault;
    // The spin in the main routine, reached only after both bytes have gone out, not the wait loop
    // in the put routine.
    EXPECT_EQ(r.pc, load + 0x14);
    EXPECT_EQ(waits.console().size(), 2u);

    // A line that never clears: a halt in the put routine, named from the map.
    Board stuck(BoardConfig{.lsr_value = 0x00});
    // Sizes in a map are hexadecimal, so put covers load + 0x100 up to, but not including, load +
    // 0x128.
    stuck.set_map(SymbolMap::parse("80060000 100 routine main\n80060100 28 routine put\n"));
    r = boot(stuck, "uart");
    ASSERT_EQ(r.outcome, Outcome::halt) << r.fault;
    // The wait before the first store, so the console stays empty. With no script left to change
    // the line, unchanged registers do mean that the loop cannot end.
    EXPECT_EQ(r.pc, load + 0x100);
    EXPECT_EQ(r.routine, "put");
    EXPECT_TRUE(stuck.console().empty());
}

// --- faults ---------------------------------------------------------------------

TEST(Faults, EachRefusedAccessStopsAtItsInstruction) {
    // The number goes to the program in a0 and selects a slot at 0x100 times the number. An offset
    // ending in 04 means that one instruction of the slot runs before the faulting one. Cases 12
    // and 13 jump away, and their fault belongs to the target and not to the jump: 0x60000 is
    // subtracted because load is added back below, giving 0x80100000 and 0x90000000.
    struct Case {
        std::uint32_t number;
        std::uint32_t offset;  // of the faulting instruction
        const char* text;
    } cases[] = {
        {1, 0x100, "UART: 1-byte store to offset 0x00"},
        {2, 0x200, "UART: 2-byte load from offset 0x14"},
        {3, 0x300, "UART: 4-byte load from offset 0x00 (RBR/THR)"},
        {4, 0x400, "UART: 4-byte store to offset 0x14"},
        {5, 0x500, "UART: 4-byte store to offset 0x04 (IER)"},
        {6, 0x600, "UART: 1-byte load from offset 0x14"},
        {7, 0x704, "4-byte read from unmapped address 84000000"},
        {8, 0x804, "4-byte write of 00000000 to unmapped address b0000010"},
        {9, 0x904, "misaligned 4-byte load from 80100002"},
        {10, 0xA04, "misaligned 2-byte store to 80100001"},
        {11, 0xB00, "reserved instruction"},
        {12, 0x100000 - 0x60000, "reserved instruction"},
        {13, 0x10000000 - 0x60000, "instruction fetch from unmapped address 90000000"},
        {14, 0xE00, "break"},
        {15, 0xF04, "write to the boot ROM at bfc00000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        Board board(BoardConfig{.args = {c.number, 0, 0, 0}});
        RunResult r = boot(board, "faults");
        ASSERT_EQ(r.outcome, Outcome::fault);
        EXPECT_EQ(r.pc, load + c.offset) << r.fault;
        EXPECT_NE(r.fault.find(c.text), std::string::npos) << r.fault;
        // A refused UART access is not logged, so the log holds just what the device accepted.
        EXPECT_TRUE(board.uart_accesses().empty());
    }
    // Before the faulting one: the six-instruction dispatch, then none.
    Board board(BoardConfig{.args = {1, 0, 0, 0}});
    EXPECT_EQ(boot(board, "faults").instructions, 6u);
}

// --- halts, hand-off, stops and limits --------------------------------------------

TEST(Run, HaltAfterALongLoopCountsOnlyUpToTheSpin) {
    Board board;
    RunResult r = boot(board, "halt");
    ASSERT_EQ(r.outcome, Outcome::halt) << r.fault;
    // The loop takes offsets 0x08 to 0x10, li t1 is at 0x14 and the spin at 0x18. Loading 100000
    // takes two instructions because it does not fit in 16 bits.
    EXPECT_EQ(r.pc, load + 0x18);
    // Up to the spin's first arrival: li (2), the loop (3 x 100000), li t1 (1).
    EXPECT_EQ(r.instructions, 2u + 300000u + 1u);
    EXPECT_EQ(r.registers.gpr[t0], 0u);
    EXPECT_EQ(r.registers.gpr[t1], 7u);
}

// A stop comes before the instruction at the address is executed, on the first arrival there. At
// load + 8 the counter therefore still holds 100000 and the count is 2, although the loop passes
// that address 100000 times.
TEST(Run, StopAtAndCheckpoints) {
    struct Case {
        std::uint32_t at;
        std::uint64_t instructions;
        std::uint32_t t0, t1;
    } cases[] = {
        {load, 0, 0, 0},
        {load + 8, 2, 100000, 0},       // inside the first block
        {load + 0x14, 300002, 0, 0},    // a block's first instruction
        {load + 0x18, 300003, 0, 7},    // inside the last block
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.at);
        Board board;
        RunOptions options;
        // Addresses inside a block matter because a stop there has to split a block that would
        // otherwise run as a whole.
        options.stop_at = c.at;
        RunResult r = boot(board, "halt", options);
        ASSERT_EQ(r.outcome, Outcome::stopped) << r.fault;
        EXPECT_EQ(r.pc, c.at);
        EXPECT_EQ(r.registers.pc, c.at);
        EXPECT_EQ(r.instructions, c.instructions);
        EXPECT_EQ(r.registers.gpr[t0], c.t0);
        EXPECT_EQ(r.registers.gpr[t1], c.t1);
        // Going on from the stop ends as a run without it would.
        RunResult rest = board.run();
        ASSERT_EQ(rest.outcome, Outcome::halt) << rest.fault;
        // The count goes on from the stop and does not start again at zero: after a stop at
        // 300002, one more instruction brings it to 300003.
        EXPECT_EQ(rest.instructions, 300003u);
    }
    Board board;
    RunOptions options;
    // 0x81000000 is not reached and so must be missing from the result, not present with a zero.
    // An address passed many times keeps the count of its first arrival.
    options.checkpoints = {load, load + 8, load + 0x14, load + 0x18, 0x81000000};
    RunResult r = boot(board, "halt", options);
    EXPECT_EQ(r.checkpoints,
              (std::map<std::uint32_t, std::uint64_t>{
                  {load, 0}, {load + 8, 2}, {load + 0x14, 300002}, {load + 0x18, 300003}}));
}

TEST(Run, RoutineTotalsFollowTheMap) {
    Board board;
    // The three routines follow the program's layout: two instructions of setup, three of the
    // loop, then li t1 and the spin.
    board.set_map(SymbolMap::parse("80060000 8 routine setup\n80060008 c routine countdown\n"
                                   "80060014 c routine finish\n"));
    RunOptions options;
    options.routine_totals = true;
    RunResult r = boot(board, "halt", options);
    ASSERT_EQ(r.outcome, Outcome::halt);
    // Whole blocks go to the routine holding their first instruction.
    EXPECT_EQ(r.routine_instructions.at("setup"), 5u);
    // The first block runs from load through the end of the first loop pass, 2 + 3 = 5
    // instructions, and goes to setup. That leaves 99999 passes of three instructions for
    // countdown.
    EXPECT_EQ(r.routine_instructions.at("countdown"), 3u * 99999u);
    // A lower bound, because the turns of the spin that run before the halt is recognised are
    // counted here too.
    EXPECT_GE(r.routine_instructions.at("finish"), 3u);
    EXPECT_EQ(r.routine_instructions.count("(outside the map)"), 0u);
}

TEST(Run, LimitsEndALoopThatNeverHalts) {
    Board counted;
    RunOptions options;
    options.instruction_limit = 1000000;
    RunResult r = boot(counted, "forever", options);
    ASSERT_EQ(r.outcome, Outcome::timeout) << r.fault;
    // The limit may be passed by a few instructions, here fewer than ten, so it is a bound on the
    // run and not an exact stopping point.
    EXPECT_GE(r.instructions, 1000000u);
    EXPECT_LT(r.instructions, 1000010u);
    EXPECT_NE(r.fault.find("instruction limit"), std::string::npos);

    Board timed;
    // Clears the instruction limit of the first part, which could otherwise end this run before
    // the clock does.
    options = {};
    options.timeout_seconds = 0.3;
    r = boot(timed, "forever", options);
    ASSERT_EQ(r.outcome, Outcome::timeout) << r.fault;
    EXPECT_GE(r.seconds, 0.3);
    // A wide margin, so that a slow or busy machine does not fail the test.
    EXPECT_LT(r.seconds, 3.0);
    EXPECT_NE(r.fault.find("wall-clock"), std::string::npos);
}

// The program is at load twice: first when the monitor enters it, then when its copy at 0x81800000
// jumps back there. Only the second arrival counts as a hand-off, otherwise the run would end
// before the first instruction.
TEST(Run, HandOffComesOnlyFromTheRelocatedCopy) {
    for (bool run_kernel : {false, true}) {
        SCOPED_TRACE(run_kernel);
        Board board(BoardConfig{.args = {0xA0, 0xA1, 0xA2, 0xA3}});
        RunOptions options;
        options.run_kernel = run_kernel;
        RunResult r = boot(board, "handoff", options);
        // An assertion, because the checks below dereference handoff.
        ASSERT_TRUE(r.handoff) << outcome_name(r.outcome) << " " << r.fault;
        EXPECT_EQ(r.handoff->pc, load);
        EXPECT_EQ(r.handoff->args, (std::array<std::uint32_t, 4>{0xA0, 0xA1, 0xA2, 0xA3}));
        EXPECT_EQ(r.handoff->sp, 0x81E15330u);
        EXPECT_EQ(r.handoff->ra, 0u);
        EXPECT_EQ(r.handoff->status, 0x00400004u);
        EXPECT_EQ(r.handoff->config, 0x80008482u);
        // The same word at offset 0x100 of both places, which shows that the program did copy
        // itself.
        EXPECT_EQ(board.read_word(0x81800100), board.read_word(load + 0x100));
        // With run_kernel the hand-off is recorded and execution goes on to the spin at load +
        // 0x80, so the total exceeds the count kept in handoff. Without it the run ends at load
        // with the kernel's first instruction not yet executed, and both counts agree.
        if (run_kernel) {
            EXPECT_EQ(r.outcome, Outcome::halt);
            EXPECT_EQ(r.pc, load + 0x80);
            EXPECT_GT(r.instructions, r.handoff->instructions);
        } else {
            EXPECT_EQ(r.outcome, Outcome::handoff);
            EXPECT_EQ(r.pc, load);
            EXPECT_EQ(r.registers.pc, load);
            EXPECT_EQ(r.instructions, r.handoff->instructions);
        }
    }
}

// --- tracing ----------------------------------------------------------------------

TEST(Trace, Cp0WritesBarriersAndCacheOpsInOrder) {
    // The values written follow from the values read. For Status the program sets bit 28 and
    // clears the low five bits: 0x00400004 gives 0x10400000 and all ones give 0xFFFFFFE0. For
    // Config it puts 3 in the low three bits: 0x80008482 gives 0x80008483 and all ones give
    // 0xFFFFFFFB.
    struct Case {
        const char* name;
        BoardConfig config;
        // A zero in one of the two "after" fields means that the register's final value is not
        // checked.
        std::uint32_t status_written, config_written, status_after, config_after;
    } cases[] = {
        {"reset state", {}, 0x10400000, 0x80008483, 0x10400000, 0x80008483},
        {"Status read as all ones", {.status_read = 0xFFFFFFFF}, 0xFFFFFFE0, 0x80008483, 0, 0x80008483},
        {"Status read as 0", {.status_read = 0}, 0x10000000, 0x80008483, 0x10000000, 0x80008483},
        {"Config read as all ones", {.config_read = 0xFFFFFFFF}, 0x10400000, 0xFFFFFFFB, 0x10400000, 0},
        {"Config read with K0 = 2", {.config_read = 0x80008482}, 0x10400000, 0x80008483, 0x10400000,
         0x80008483},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Board board(c.config);
        RunResult r = boot(board, "cp0");
        ASSERT_EQ(r.outcome, Outcome::halt) << r.fault;
        using E = TraceEvent;
        // The order is part of the check. For each 32-byte line, op 0x15 writes back and
        // invalidates the data cache before op 0x10 invalidates the instruction cache, so that the
        // copied code is in memory before it is fetched; the sync follows both. For mtc0, reg is
        // the CP0 register number, with 12 for Status and 16 for Config.
        struct Want {
            E::Kind kind;
            std::uint32_t pc;
            unsigned reg;
            std::uint32_t value;  // mtc0 value or cache address
            std::uint32_t op;
        } want[] = {
            {E::mtc0, load + 0x00, 18, 0, 0},
            {E::mtc0, load + 0x04, 19, 0, 0},
            {E::mtc0, load + 0x08, 13, 0, 0},
            {E::mtc0, load + 0x20, 12, c.status_written, 0},
            {E::ehb, load + 0x24, 0, 0, 0},
            {E::mtc0, load + 0x34, 16, c.config_written, 0},
            {E::mtc0, load + 0x3c, 9, 0, 0},
            {E::mtc0, load + 0x40, 11, 0, 0},
            {E::ehb, load + 0x44, 0, 0, 0},
            {E::cache, load + 0x50, 0, 0x81800000, 0x15},
            {E::cache, load + 0x5c, 0, 0x81800000, 0x10},
            {E::cache, load + 0x50, 0, 0x81800020, 0x15},
            {E::cache, load + 0x5c, 0, 0x81800020, 0x10},
            {E::sync, load + 0x60, 0, 0, 0},
            {E::cache, 0x81800104, 0, 0x81800060, 0x15},  // in the relocated copy
            {E::sync, 0x81800108, 0, 0, 0},
        };
        const auto& events = board.events();
        // Stops on a different count, since the loop below indexes want by the number of events.
        ASSERT_EQ(events.size(), std::size(want));
        for (std::size_t i = 0; i < events.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(events[i].kind, want[i].kind);
            EXPECT_EQ(events[i].pc, want[i].pc);
            // Just the fields that belong to the kind are compared. For ehb and sync that leaves
            // kind and pc, and the zeros in their rows are filler.
            if (want[i].kind == E::mtc0) {
                EXPECT_EQ(events[i].reg, want[i].reg);
                EXPECT_EQ(events[i].select, 0u);
                EXPECT_EQ(events[i].value, want[i].value);
            }
            if (want[i].kind == E::cache) {
                EXPECT_EQ(events[i].address, want[i].value);
                EXPECT_EQ(events[i].op, want[i].op);
            }
        }
        // The five cache events again, without the register writes and barriers between them, and
        // in the same order.
        EXPECT_EQ(board.cache_ops(), (std::vector<CacheOp>{{0x15, 0x81800000, load + 0x50},
                                                           {0x10, 0x81800000, load + 0x5c},
                                                           {0x15, 0x81800020, load + 0x50},
                                                           {0x10, 0x81800020, load + 0x5c},
                                                           {0x15, 0x81800060, 0x81800104}}));
        // What the core holds afterwards: only the bits it implements.
        if (c.status_after) EXPECT_EQ(r.registers.status, c.status_after);
        if (c.config_after) EXPECT_EQ(r.registers.config, c.config_after);
    }
}

// --- the map ----------------------------------------------------------------------

TEST(Map, ParsesLinesAndRefusesMalformedOnes) {
    // Covers what the parser must accept: a comment, a blank line, a line ending in CR LF and a
    // size of zero. Addresses and sizes are hexadecimal without a prefix, so 40 means 0x40.
    SymbolMap map = SymbolMap::parse(
        "# comment\n\n81800000 1f0 routine startup\r\n818001f0 40 routine loader_run\n"
        "818014f0 4 text loader_texts\n81e13320 20 variable loader_vars\n80060000 0 constant LOAD\n");
    ASSERT_EQ(map.symbols().size(), 5u);
    EXPECT_EQ(map.find("loader_texts")->address, 0x818014F0u);
    EXPECT_EQ(map.find("loader_run")->size, 0x40u);
    EXPECT_EQ(map.find("nothing"), nullptr);
    // A routine covers its address up to, but not including, address plus size. startup ends at
    // 0x818001F0, where loader_run begins, and 0x81800230 is the first address past loader_run.
    struct Lookup {
        std::uint32_t address;
        const char* routine;
    } lookups[] = {{0x81800000, "startup"}, {0x818001EC, "startup"}, {0x818001F0, "loader_run"},
                   {0x8180022C, "loader_run"}, {0x81800230, nullptr}, {0x817FFFFC, nullptr}};
    for (const Lookup& l : lookups) {
        const Symbol* s = map.routine_at(l.address);
        // No routine and no expected name both become an empty string, so one comparison serves
        // both kinds of lookup.
        EXPECT_EQ(s ? s->name : "", l.routine ? l.routine : "") << std::hex << l.address;
    }
    struct Bad {
        const char* line;
        const char* message;
    } bad[] = {
        {"81800000 10 routine", "want four fields"},
        {"81800000 10 routine a b", "want four fields"},
        {"0x81800000 10 routine a", "ADDRESS is not"},
        {"818000001 10 routine a", "ADDRESS is not"},
        {"81800000 1g routine a", "SIZE is not"},
        {"81800000 10 function a", "KIND must be"},
    };
    for (const Bad& b : bad) {
        try {
            SymbolMap::parse(std::string("81800000 4 routine ok\n") + b.line + "\n", "x.map");
            ADD_FAILURE() << b.line;
        } catch (const BoardError& e) {
            EXPECT_NE(std::string(e.what()).find(std::string("x.map:2: ") + b.message), std::string::npos)
                << e.what();
        }
    }
}

}  // namespace
}  // namespace korvane
