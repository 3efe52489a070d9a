// The loader end to end on the board: the console of its three endings, the
// hand-off, the header's properties and sizes, and the decoding step's edge
// cases, with streams from liblzma and from the symbol encoder.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "board/board.h"
#include "image/constants.h"
#include "loader/lzma_model.h"
#include "tests/kernel/checksum.h"
#include "tests/support/boot.h"
#include "tests/support/lzma_symbols.h"
#include "tests/support/symbol_scripts.h"

namespace {

using korvane::Board;
using korvane::BoardConfig;
using korvane::Outcome;
using korvane::RunOptions;
using korvane::RunResult;
using test_support::alone_header;
using test_support::alone_stream;
using test_support::Bytes;
using test_support::LoaderImage;
using test_support::LzmaSymbolEncoder;

// Formats as eight lower-case hex digits with leading zeros, the form in which the test kernel
// prints registers, so 0 becomes 00000000.
std::string hex8(std::uint32_t v) {
    char b[16];
    std::snprintf(b, sizeof b, "%08x", v);
    return b;
}

// One boot of an image: what the board saw, and the kernel output region as
// it was before the run, to tell written bytes from untouched ones.
struct Boot {
    // Members are initialised in this order: the board is built from the image, so the image has
    // to be declared before it.
    LoaderImage image;
    std::unique_ptr<Board> board;
    RunResult result;
    Bytes before;

    // Builds the image around the stream, puts it on a board, takes the snapshot and runs to the
    // end, so a test only inspects the results. The watch length limits what untouched_from can
    // see and must be at least the kernel bytes a test expects.
    Boot(const Bytes& stream, std::uint32_t watch = 4096, const BoardConfig& config = {})
        : image(test_support::make_image(stream)), board(test_support::board_with(image, config)) {
        // The snapshot has to come before the run; taken later it would already contain the
        // loader's writes, and untouched_from would compare the region with itself.
        before = board->read(KERNEL_LOAD_ADDR, watch);
        RunOptions options;
        options.instruction_limit = 200'000'000;
        result = board->run(options);
    }
    Bytes kernel(std::size_t n) const { return board->read(KERNEL_LOAD_ADDR, n); }
    // True when the region from `from` up to the watched length is as before.
    bool untouched_from(std::size_t from) const {
        // The argument must not exceed the watched length, or the unsigned subtraction wraps. With
        // 4096 bytes watched and 700 passed, the last 3396 bytes are compared.
        return board->read(KERNEL_LOAD_ADDR + from, before.size() - from) ==
               Bytes(before.begin() + from, before.end());
    }
    // The lines of the kernel's cache write-back, checked to come in pairs
    // (data cache first) over ascending lines from the kernel's first.
    std::size_t kernel_lines() const {
        // Counts single cache operations while looping, although the name says lines; it is halved
        // on return.
        std::size_t lines = 0;
        for (const korvane::CacheOp& op : board->cache_ops()) {
            // Operations at or above the loader's link address do not concern the kernel region,
            // so they are left out of the count and of the order check.
            if (op.address >= LOADER_LINK_ADDR) continue;
            // The integer division gives both operations of a pair the same address: counts 0 and
            // 1 expect the first line, 2 and 3 the next one.
            const std::uint32_t line = KERNEL_LOAD_ADDR + CACHE_LINE_SIZE * (lines / 2);
            EXPECT_EQ(op.address, line);
            EXPECT_EQ(op.op, lines % 2 == 0 ? 0x15u : 0x10u);
            lines++;
        }
        // An odd count would mean a last line that got its first operation but not the second; the
        // halving below would hide that.
        EXPECT_EQ(lines % 2, 0u);
        return lines / 2;
    }
    // Reads one of the loader's own variables from the board's memory, at the address the image
    // gives for its name. After the run it shows the value the loader left there.
    std::uint32_t variable(const char* name) const { return board->read_word(image.at(name)); }
};

// Puts a 13-byte header before range-coded data. The size is 64 bits wide so that cases can set
// its high half or the all-ones unknown value, and it need not agree with what the data decodes
// to.
Bytes header_and(const Bytes& data, unsigned lc, unsigned lp, unsigned pb, std::uint64_t size,
                 std::uint32_t dict = 0x800000) {
    return alone_stream(alone_header(lc, lp, pb, dict, size), data);
}

TEST(LoaderBoot, ConsoleOfTheThreeEndings) {
    const Bytes kernel = test_support::sample_kernel(3000);
    Bytes bad_properties = test_support::compress(kernel);
    // The properties byte is (pb * 5 + lp) * 9 + lc, so its largest valid value is (4 * 5 + 4) * 9
    // + 8 = 224, and 225 is the first one to be refused.
    bad_properties[0] = 225;
    Bytes truncated = test_support::compress(kernel);
    // Half the stream keeps its valid first byte, so this case gets past the properties check and
    // ends with the data error's console instead.
    truncated.resize(truncated.size() / 2);
    struct Case {
        const char* name;
        Bytes stream;
        Outcome outcome;
        std::string console;
    };
    const Case cases[] = {
        {"valid", test_support::compress(kernel), Outcome::handoff, test_support::success_console()},
        {"properties 225", bad_properties, Outcome::halt, test_support::bad_properties_console()},
        {"truncated", truncated, Outcome::halt, test_support::data_error_console()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Boot boot(c.stream);
        ASSERT_EQ(boot.result.outcome, c.outcome) << boot.result.fault;
        // Exactly these bytes and nothing after them: the run ends at the
        // jump or in the spin.
        EXPECT_EQ(boot.board->console_text(), c.console);
        if (c.outcome == Outcome::halt) {
            EXPECT_EQ(boot.result.routine, "halt_system");
            // A halted boot must not have written back a single kernel line, even where some bytes
            // were decoded before the error.
            EXPECT_EQ(boot.kernel_lines(), 0u);
        } else {
            EXPECT_EQ(boot.kernel(kernel.size()), kernel);
            // A partly filled last line counts as a whole one: 3000 bytes give (3000 + 31) / 32 =
            // 94 lines.
            EXPECT_EQ(boot.kernel_lines(), (kernel.size() + 31) / 32);
        }
    }
}

TEST(LoaderBoot, HandOffKeepsTheBootArguments) {
    const Bytes kernel = test_support::sample_kernel(500);
    const Bytes stream = test_support::compress(kernel);
    // The first set gives each register its own digit, which shows a swap; the others cover zero,
    // all ones, both sides of the sign bit and values that look like addresses.
    const std::array<std::uint32_t, 4> sets[] = {
        {0x11111111, 0x22222222, 0x33333333, 0x44444444},
        {0, 0, 0, 0},
        {0xFFFFFFFF, 0x80000000, 0x7FFFFFFF, 0x00000001},
        {0x80060000, 0x81E15330, 0xDEADBEEF, 0x12345678},
    };
    for (const auto& args : sets) {
        BoardConfig config;
        config.args = args;
        Boot boot(stream, 4096, config);
        ASSERT_EQ(boot.result.outcome, Outcome::handoff) << boot.result.fault;
        // The hand-off record is optional, so its presence is checked before it is dereferenced.
        ASSERT_TRUE(boot.result.handoff);
        const korvane::HandOff& h = *boot.result.handoff;
        EXPECT_EQ(h.pc, KERNEL_LOAD_ADDR);
        EXPECT_EQ(h.args, args);
        EXPECT_EQ(h.sp, boot.image.at("LOADER_STACK_TOP") - 16);
        EXPECT_EQ(h.ra, 0u);                       // no way back into the loader
        EXPECT_EQ(h.status, 0x10400000u);          // CU0 set, BEV kept, ERL cleared
        // The register is checked in two parts so that a failure tells a wrong cache mode from a
        // disturbed other bit. Together they make 0x80008480 + 3 = 0x80008483, the value the test
        // kernel prints in the realistic boot.
        EXPECT_EQ(h.config & 7u, 3u);              // kseg0 write-back
        EXPECT_EQ(h.config & ~7u, 0x80008480u);    // every other bit as it was
    }
}

// Boots a prebuilt image and lets the kernel run, so that the kernel itself reports the registers
// it received and the checksum of its own bytes. The host's checksum of the uncompressed file is
// the reference.
TEST(LoaderBoot, RealisticImageBootsTheKernel) {
    std::ifstream checksum_file(KORVANE_REALISTIC_KERNEL ".checksum");
    std::string host_checksum;
    checksum_file >> host_checksum;
    // A missing or empty checksum file leaves the string empty, which stops the test here rather
    // than at a puzzling console difference.
    ASSERT_EQ(host_checksum.size(), 8u);
    const std::uintmax_t size = std::filesystem::file_size(KORVANE_REALISTIC_KERNEL);

    BoardConfig config;
    config.args = {0xA5A5A5A5, 0x0000FFFF, 0xFFFF0000, 0x5A5A5A5A};
    Board board(config);
    board.load_elf(KORVANE_REALISTIC_IMAGE);
    board.load_map(KORVANE_REALISTIC_MAP);
    const std::uint32_t stack_top = board.map()->find("LOADER_STACK_TOP")->address;
    RunOptions options;
    // The run goes on past the jump, so the expected outcome below is the kernel's halt and not a
    // hand-off; the hand-off is still recorded on the way.
    options.run_kernel = true;
    options.timeout_seconds = 120;
    // The order matters: the instruction count of the decoding step is taken further down as the
    // second checkpoint minus the first.
    options.checkpoints = {board.map()->find("lzma_decode")->address,
                           board.map()->find("writeback_kernel_lines")->address};
    const RunResult result = board.run(options);
    ASSERT_EQ(result.outcome, Outcome::halt) << result.fault;
    ASSERT_TRUE(result.handoff);

    // The stack pointer is derived from the map, and the size and checksum from the host's files,
    // so a rebuilt kernel needs no change here. The arguments must match those set in the config
    // above.
    const std::string expected =
        test_support::success_console() + "Test kernel: a0=a5a5a5a5 a1=0000ffff a2=ffff0000 a3=5a5a5a5a\n\r" +
        "Test kernel: sp=" + hex8(stack_top - 16) + " ra=00000000 status=10400000 config=80008483\n\r" +
        "Test kernel: " + std::to_string(size) + " bytes, checksum " + host_checksum + "\n\r";
    EXPECT_EQ(board.console_text(), expected);

    // The same walk as Boot::kernel_lines, which is not available without a Boot. It asserts
    // instead of expecting, so a wrong sequence stops at its first bad operation instead of
    // reporting one failure per line.
    std::size_t kernel_ops = 0;
    for (const korvane::CacheOp& op : board.cache_ops()) {
        if (op.address >= LOADER_LINK_ADDR) continue;
        ASSERT_EQ(op.address, KERNEL_LOAD_ADDR + CACHE_LINE_SIZE * (kernel_ops / 2));
        ASSERT_EQ(op.op, kernel_ops % 2 == 0 ? 0x15u : 0x10u);
        kernel_ops++;
    }
    // There are two operations per started line: a kernel of 33 bytes would need 2 lines and so 4
    // operations.
    EXPECT_EQ(kernel_ops, 2 * ((size + 31) / 32));

    const std::uint64_t decode = result.checkpoints.at(options.checkpoints[1]) -
                                 result.checkpoints.at(options.checkpoints[0]);
    std::printf("realistic boot: %ju bytes; decoding step %llu instructions (%.2f per byte); "
                "whole boot to the hand-off %llu instructions; %.1f s\n",
                size, static_cast<unsigned long long>(decode), double(decode) / double(size),
                static_cast<unsigned long long>(result.handoff->instructions), result.seconds);
    // Recorded properties go into the test report's XML, where the counts can be compared between
    // runs; they are not checked against a limit.
    RecordProperty("decode_instructions", std::to_string(decode));
    RecordProperty("boot_instructions", std::to_string(result.handoff->instructions));
}

TEST(LoaderBoot, PropertiesBytes) {
    struct Case {
        std::uint8_t properties;
        unsigned lc, lp, pb;
    };
    // The values sit at the carries of the formula: 8 is the largest lc alone and 9 the first lp,
    // 44 is the largest lc and lp together and 45 the first pb. As a mixed example, 109 = (2 * 5 +
    // 2) * 9 + 1.
    const Case cases[] = {{0, 0, 0, 0},  {8, 8, 0, 0},   {9, 0, 1, 0},   {44, 8, 4, 0},
                          {45, 0, 0, 1}, {93, 3, 0, 2}, {109, 1, 2, 2}, {224, 8, 4, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.properties));
        LzmaSymbolEncoder e(c.lc, c.lp, c.pb);
        e.literals(test_support::sample_kernel(300));
        // A match between literals makes the decoder use more than the literal coders: 300 + 150 +
        // 5 = 455 bytes come out, and the distance of 200 stays within the 300 already produced.
        e.match(200, 150);
        e.literals({1, 2, 3, 4, 5});
        const Bytes& kernel = e.output();
        Bytes stream = header_and(e.finish(), c.lc, c.lp, c.pb, kernel.size());
        // Confirms that the header builder packed lc, lp and pb into the byte the table names, so
        // the boot really tests that value.
        ASSERT_EQ(stream[0], c.properties);
        Boot boot(stream);
        ASSERT_EQ(boot.result.outcome, Outcome::handoff) << boot.result.fault;
        EXPECT_EQ(boot.kernel(kernel.size()), kernel);
        EXPECT_EQ(boot.variable("lc"), c.lc);
        EXPECT_EQ(boot.variable("lp"), c.lp);
        EXPECT_EQ(boot.variable("pb"), c.pb);
        EXPECT_EQ(boot.variable("kernel_size"), kernel.size());
        EXPECT_EQ(boot.variable("probs"), boot.image.at("LOADER_WORKSPACE_ADDR"));
        EXPECT_EQ(boot.variable("kernel_load_addr"), KERNEL_LOAD_ADDR);
        // The header takes 1 + 4 + 8 = 13 bytes. These two variables still describe the start of
        // the range-coded data after the boot, so the decoding is expected to leave them as they
        // are.
        EXPECT_EQ(boot.variable("stream_next"), boot.image.at("LOADER_STREAM_START") + 13);
        EXPECT_EQ(boot.variable("stream_left"), stream.size() - 13);
    }
    for (std::uint8_t properties : {225, 255}) {
        Bytes stream = test_support::compress(test_support::sample_kernel(100));
        stream[0] = properties;
        Boot boot(stream);
        EXPECT_EQ(boot.result.outcome, Outcome::halt);
        EXPECT_EQ(boot.board->console_text(), test_support::bad_properties_console());
        // The OR is zero only when all three are, so a refused properties byte must not leave
        // partly split values behind.
        EXPECT_EQ(boot.variable("lc") | boot.variable("lp") | boot.variable("pb"), 0u);
        // The whole header has been taken from the stream even though its first byte is refused.
        EXPECT_EQ(boot.variable("stream_left"), stream.size() - 13);
    }
}

// Decoding cases: the stream, the outcome, how many bytes the kernel region
// gets (the rest of it must keep what it held) and the lines written back.
struct DecodeCase {
    const char* name;
    // Returns the stream and stores the bytes that must appear at the start of the kernel region.
    // A case that leaves the argument alone expects no byte to be written.
    std::function<Bytes(Bytes& expected)> make;
    bool success;
    // This follows the size in the header, not the bytes decoded: the case with size 630 and only
    // 530 bytes produced expects (630 + 31) / 32 = 20 lines. Failing cases expect none.
    std::size_t lines;
};

TEST(LoaderBoot, DecodingEdgeCases) {
    const DecodeCase cases[] = {
        {"end marker after 530 bytes, size 630",
         [](Bytes& out) {
             LzmaSymbolEncoder e(1, 2, 2);
             e.literals(test_support::sample_kernel(400));
             // 400 literals and 130 copied bytes make the 530 of the name. The marker then ends
             // the decoding 100 bytes before the header's size, which counts as success.
             e.match(100, 130);
             e.end_marker();
             out = e.output();
             return header_and(e.finish(), 1, 2, 2, 630);
         },
         true, 20},
        {"end marker as the first symbol",
         [](Bytes&) {
             LzmaSymbolEncoder e(1, 2, 2);
             // No byte is produced, yet the boot succeeds and the 4 lines of the stated 100 bytes
             // are written back.
             e.end_marker();
             return header_and(e.finish(), 1, 2, 2, 100);
         },
         true, 4},
        {"size smaller than the data",
         [](Bytes& out) {
             LzmaSymbolEncoder e(1, 2, 2);
             e.literals(test_support::sample_kernel(600));
             // After 600 literals only 100 of the 273 bytes fit into the stated 700, so the copy
             // has to stop midway and the literals behind it are not decoded.
             e.match(500, 273);  // cut inside this match
             e.literals(test_support::sample_kernel(200, 9));
             out = Bytes(e.output().begin(), e.output().begin() + 700);
             return header_and(e.finish(), 1, 2, 2, 700);
         },
         true, 22},
        {"size 1",
         [](Bytes& out) {
             LzmaSymbolEncoder e(0, 0, 0);
             // The second literal must not reach the region; the untouched check starts right at
             // its place.
             e.literals({0x42, 0x43});
             out = {0x42};
             return header_and(e.finish(), 0, 0, 0, 1);
         },
         true, 1},
        {"size 33",
         [](Bytes& out) {
             LzmaSymbolEncoder e(0, 0, 0);
             // One byte more than a 32-byte line, so a second line has to be written back for it.
             e.literals(test_support::sample_kernel(33));
             out = e.output();
             return header_and(e.finish(), 0, 0, 0, 33);
         },
         true, 2},
        {"first range-coder byte 0xFF",
         [](Bytes& out) {
             LzmaSymbolEncoder e(1, 2, 2);
             e.literals(test_support::sample_kernel(64));
             out = e.output();
             Bytes data = e.finish();
             // The decoder ignores the value of this byte, so the stream must still decode to the
             // same 64 bytes.
             data[0] = 0xFF;
             return header_and(data, 1, 2, 2, 64);
         },
         true, 2},
        {"dictionary size 4096 with a match 5000 back",
         [](Bytes& out) {
             LzmaSymbolEncoder e(1, 2, 2);
             e.literals(test_support::sample_kernel(6000));
             // The decoder copies from the kernel bytes already in place, so a distance is limited
             // by what has been produced and not by the header's dictionary size.
             e.match(5000, 100);
             out = e.output();
             return header_and(e.finish(), 1, 2, 2, out.size(), 4096);
         },
         true, (6100 + 31) / 32},
        {"dictionary size 0",
         [](Bytes& out) {
             LzmaSymbolEncoder e(1, 2, 2);
             e.literals(test_support::sample_kernel(100));
             e.match(90, 40);
             out = e.output();
             return header_and(e.finish(), 1, 2, 2, out.size(), 0);
         },
         true, 5},
        {"fewer than five bytes of data",
         [](Bytes&) { return header_and({0, 0, 0, 0}, 1, 2, 2, 100); }, false, 0},
        {"a match before the first literal",
         [](Bytes&) {
             LzmaSymbolEncoder e(1, 2, 2);
             // With nothing produced yet even distance 1 has no source byte, so the error must
             // come before any of the 10 bytes is written.
             e.match(1, 10);
             e.literals({1, 2, 3});
             return header_and(e.finish(), 1, 2, 2, 100);
         },
         false, 0},
        {"a distance beyond the bytes produced",
         [](Bytes& out) {
             LzmaSymbolEncoder e(1, 2, 2);
             e.literals(test_support::sample_kernel(50));
             // Taken before the bad match is added: the 50 literals stay in the region although
             // the boot ends in a data error. Distance 51 is the smallest that reaches before the
             // first byte.
             out = e.output();
             e.match(51, 20);
             return header_and(e.finish(), 1, 2, 2, 100);
         },
         false, 0},
        {"size 0", [](Bytes&) { return test_support::compress({1, 2, 3}); }, false, 0},
        {"size above the kernel region",
         [](Bytes&) { return header_and(Bytes(64, 0), 1, 2, 2, 0x17A0001); }, false, 0},
        {"size with a high half",
         [](Bytes&) { return header_and(Bytes(64, 0), 1, 2, 2, 0x100000040ull); }, false, 0},
        {"unknown size",
         [](Bytes&) {
             LzmaSymbolEncoder e(1, 2, 2);
             e.literals({1, 2, 3});
             // Even a proper end marker does not help here, because the all-ones size in the
             // header is refused.
             e.end_marker();
             return header_and(e.finish(), 1, 2, 2, ~0ull);
         },
         false, 0},
        {"stream of 5 bytes", [](Bytes&) { return Bytes{0x6D, 0, 0, 0x80, 0}; }, false, 0},
        {"stream of 12 bytes",
         [](Bytes&) {
             auto h = alone_header(1, 2, 2, 0x800000, 100);
             // One byte short of a full header, so the last byte of the size is absent.
             return Bytes(h.begin(), h.begin() + 12);
         },
         false, 0},
    };
    for (const DecodeCase& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes expected;
        Bytes stream = c.make(expected);
        // Size 0 is made by patching a valid stream's header.
        if (std::string(c.name) == "size 0") {
            // Bytes 5 to 12 hold the 64-bit size, behind the properties byte and the four bytes of
            // dictionary size.
            for (int i = 5; i < 13; i++) stream[i] = 0;
        }
        // The longest expected output is 6100 bytes, more than the default watch of 4096; with
        // that default untouched_from would wrap.
        Boot boot(stream, 8192);
        ASSERT_EQ(boot.result.outcome, c.success ? Outcome::handoff : Outcome::halt) << boot.result.fault;
        EXPECT_EQ(boot.board->console_text(),
                  c.success ? test_support::success_console() : test_support::data_error_console());
        // Together with the next check this fixes the exact number of bytes written, in failing
        // cases too.
        EXPECT_EQ(boot.kernel(expected.size()), expected);
        EXPECT_TRUE(boot.untouched_from(expected.size()));
        EXPECT_EQ(boot.kernel_lines(), c.lines);
    }
}

TEST(LoaderBoot, InputEndingExactlyBehindTheLastByteRead) {
    // One stream whose final normalisation needs a byte, one whose does not.
    bool seen[2] = {false, false};
    // Whether the last normalisation reads a byte depends on the coder's state after the literals,
    // so the loop tries lengths until it has met both kinds. The kind is the index into the array.
    for (std::size_t n = 1; n < 200 && !(seen[0] && seen[1]); n++) {
        LzmaSymbolEncoder e(1, 2, 2);
        e.literals(test_support::sample_kernel(n, 3));
        const bool reads_byte = e.final_normalisation_reads_byte();
        if (seen[reads_byte]) continue;
        seen[reads_byte] = true;
        const Bytes kernel = e.output();
        Bytes data = e.finish();
        SCOPED_TRACE(::testing::Message() << n << " bytes, final byte needed " << reads_byte);
        // The data holds exactly what the decoder needs, so asking for one byte more would turn
        // this success into a data error.
        Boot exact(header_and(data, 1, 2, 2, n));
        ASSERT_EQ(exact.result.outcome, Outcome::handoff);
        EXPECT_EQ(exact.kernel(n), kernel);
        data.pop_back();
        // The header still promises n bytes, so the dropped byte shows only in the stream's
        // length. It must fail for both kinds, since the last byte is always fetched at some
        // point.
        Boot shorter(header_and(data, 1, 2, 2, n));
        EXPECT_EQ(shorter.result.outcome, Outcome::halt);
        if (reads_byte) {
            data.push_back(0x5A);  // any value will do for the normalisation
            Boot any(header_and(data, 1, 2, 2, n));
            EXPECT_EQ(any.result.outcome, Outcome::handoff);
            EXPECT_EQ(any.kernel(n), kernel);
        }
    }
    // Fails when the search ended without one of the two kinds, which would otherwise go untested
    // without notice.
    EXPECT_TRUE(seen[0] && seen[1]);
}

// The decoder's state when its input runs out, on the board: small streams
// with the range-coded data cut to every length, each booted in strict
// mode.  After each data error the kernel region holds exactly the bytes of
// the symbols completed before the failing fetch, the rest of it what it
// held, and the workspace the model at that fetch, as the symbol encoder
// gives them; the console shows the data error's lines.
struct InputCutCase {
    const char* name;
    unsigned lc, lp, pb;
    // Adds the symbols to a fresh encoder made with the case's lc, lp and pb.
    std::function<void(LzmaSymbolEncoder&)> script;
    std::uint32_t size_extra;  // kernel size: the bytes produced and this
};

// GoogleTest finds this overload by argument-dependent lookup and prints the name instead of the
// object's raw bytes.
void PrintTo(const InputCutCase& c, std::ostream* os) { *os << c.name; }

class LoaderBootInputCut : public ::testing::TestWithParam<InputCutCase> {};

// Reads the decoder's probabilities back as host integers. The board's words are big-endian, so
// the bytes 00 00 04 00 give 1024 whatever the host's byte order.
std::vector<std::uint32_t> workspace_on(const Board& board, std::uint32_t address,
                                        std::uint32_t entries) {
    const Bytes bytes = board.read(address, 4 * std::size_t{entries});
    std::vector<std::uint32_t> words(entries);
    for (std::uint32_t i = 0; i < entries; i++) {
        // Each byte is widened before the shift, since a plain byte would be promoted to a signed
        // int and a high one could run into its sign bit.
        words[i] = std::uint32_t{bytes[4 * i]} << 24 | std::uint32_t{bytes[4 * i + 1]} << 16 |
                   std::uint32_t{bytes[4 * i + 2]} << 8 | bytes[4 * i + 3];
    }
    return words;
}

TEST_P(LoaderBootInputCut, StateAtTheFailingFetch) {
    const InputCutCase& c = GetParam();
    LzmaSymbolEncoder e(c.lc, c.lp, c.pb);
    c.script(e);
    // A size larger than the output makes the decoder go on to the end marker; with no extra bytes
    // it stops as soon as the last one is written.
    const auto size = static_cast<std::uint32_t>(e.output().size() + c.size_extra);
    const Bytes data = e.finish();
    const std::uint32_t entries = lzma_model::entries(c.lc, c.lp);
    BoardConfig config;
    config.strict = true;
    config.ram_mib = 32;  // enough for these workspaces, and half the RAM to fill per boot
    unsigned failures = 0;
    // Length 0 and the full length are both included, so the range goes from no data at all to a
    // successful boot. Three failing lengths end the loop, which keeps a broken decoder from
    // repeating its report for every cut.
    for (std::size_t length = 0; length <= data.size() && failures < 3; length++) {
        SCOPED_TRACE("data cut to " + std::to_string(length) + " of " + std::to_string(data.size()));
        // The encoder works out from its own record of the symbols what a decoder given this many
        // bytes must have written and how its model must look.
        const test_support::DecoderView view = e.decoder_view(length, size);
        // Without a determined outcome there would be nothing to compare the boot with.
        ASSERT_NE(view.end, test_support::DecoderView::End::undetermined);
        // The watch covers 64 bytes behind the stated size, so a write just past the kernel's end
        // is seen as well.
        const Boot boot(header_and(Bytes(data.begin(), data.begin() + length), c.lc, c.lp, c.pb, size),
                        size + 64, config);
        // Outcome, console and memory are folded into one condition, so a bad cut gives one
        // message with the board's outcome and console text.
        const bool as_expected =
            boot.result.outcome == (view.success() ? Outcome::handoff : Outcome::halt) &&
            boot.board->console_text() == (view.success() ? test_support::success_console()
                                                          : test_support::data_error_console()) &&
            boot.kernel(view.output.size()) == view.output && boot.untouched_from(view.output.size());
        EXPECT_TRUE(as_expected) << outcome_name(boot.result.outcome) << " " << boot.result.fault
                                 << "\n" << boot.board->console_text();
        const std::vector<std::uint32_t> workspace =
            workspace_on(*boot.board, boot.image.at("LOADER_WORKSPACE_ADDR"), entries);
        const std::string mismatch = test_support::workspace_mismatch(view, workspace.data());
        EXPECT_EQ(mismatch, "");
        // Adds at most one per length, even when both the boot and the workspace are wrong.
        failures += !as_expected || !mismatch.empty();
    }
}

// The case names become part of the test names, so they may hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Streams, LoaderBootInputCut,
    ::testing::Values(
        InputCutCase{"literals_longest_match_literals", 1, 2, 2,
                     [](LzmaSymbolEncoder& e) {
                         e.literals(test_support::sample_kernel(20, 5));
                         // The distance reaches back to the very first byte, and 273 is the
                         // longest match LZMA can code, so cuts fall before, inside and after its
                         // coding.
                         e.match(20, 273);
                         e.literals(test_support::sample_kernel(30, 6));
                     },
                     0},
        InputCutCase{"every_kind_and_marker", 3, 0, 2,
                     [](LzmaSymbolEncoder& e) {
                         test_support::every_symbol_kind(e);
                         // The marker is reached because this case states 10 bytes more than its
                         // symbols produce.
                         e.end_marker();
                     },
                     10},
        InputCutCase{"literals_lc0_lp4_pb4", 0, 4, 4,
                     [](LzmaSymbolEncoder& e) { e.literals(test_support::sample_kernel(40, 8)); }, 0}),
    [](const ::testing::TestParamInfo<InputCutCase>& info) { return std::string(info.param.name); });

// Stops the board between the workspace's set-up and the first symbol, the one moment at which
// every entry still has its starting value.
TEST(LoaderBoot, LargestWorkspaceIsSetBeforeDecoding) {
    LzmaSymbolEncoder e(8, 4, 0);
    e.literals(test_support::sample_kernel(100));
    const Bytes stream = header_and(e.finish(), 8, 4, 0, 100);
    ASSERT_EQ(stream[0], 44);
    const LoaderImage image = test_support::make_image(stream);
    auto board = test_support::board_with(image);
    RunOptions options;
    // The decoding proper, behind the workspace's set-up.
    options.stop_at = image.at("lzma_decode_symbols");
    ASSERT_EQ(board->run(options).outcome, Outcome::stopped);
    const std::uint32_t workspace = image.at("LOADER_WORKSPACE_ADDR");
    // LZMA needs 1846 entries besides the literal coders and 768 for each of the 2^(lc + lp)
    // literal coders: 1846 + 768 * 4096 = 3147574. Written out, it checks the loader against a
    // number it did not compute.
    const std::uint32_t entries = 3147574;
    // Four words more than the workspace are read, so the buffer also covers the area just behind
    // it.
    const Bytes words = board->read(workspace, 4 * (entries + 4));
    for (std::uint32_t i = 0; i < entries; i++) {
        // The big-endian word 0x00000400 is 1024, one half on LZMA's scale of 2048.
        ASSERT_EQ(test_support::Bytes(words.begin() + 4 * i, words.begin() + 4 * i + 4),
                  (Bytes{0, 0, 4, 0}))
            << i;
    }
    for (std::uint32_t i = entries; i < entries + 4; i++) {
        const std::uint32_t a = workspace + 4 * i;
        // The words behind the workspace must still hold the board's fill. The pattern depends on
        // the physical address, so the mask removes the segment bits first.
        EXPECT_EQ(board->read_word(a), Board::pattern_word(a & 0x1FFFFFFF)) << i;
    }
    // The same board goes on from where it stopped, now without a stop address, and must still
    // reach the hand-off.
    EXPECT_EQ(board->run().outcome, Outcome::handoff);
}

TEST(LoaderBoot, XzTestSuiteFiles) {
    const std::filesystem::path dir = KORVANE_XZ_CORPUS;
    // Without the files the test is reported as skipped, not as passed or failed.
    if (!std::filesystem::is_directory(dir)) {
        GTEST_SKIP() << dir << " is not here: the xz test files come with the project's shared data only";
    }
    struct Case {
        const char* file;
        bool boots;
        const char* kernel;  // what lands at 0x80060000
    };
    // Good and bad in the names are not the loader's verdict: it refuses streams of unknown size,
    // even good ones, and boots those whose stated size is wrong. With a size that is too small it
    // stops there, as in the first such file, where 12 of the 13 bytes arrive.
    const Case cases[] = {
        {"good-known_size-without_eopm.lzma", true, "Hello\nWorld!\n"},
        {"good-known_size-with_eopm.lzma", true, "Hello\nWorld!\n"},
        {"good-unknown_size-with_eopm.lzma", false, ""},  // the loader needs the size
        {"bad-unknown_size-without_eopm.lzma", false, ""},
        {"bad-too_big_size-with_eopm.lzma", true, "Hello\nWorld!\n"},  // the marker ends it
        {"bad-too_small_size-without_eopm-1.lzma", true, "Hello\nWorld!"},
        {"bad-too_small_size-without_eopm-2.lzma", true, "Hel"},
        {"bad-too_small_size-without_eopm-3.lzma", true, "Hello\nYel"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        std::ifstream in(dir / c.file, std::ios::binary);
        const Bytes stream{std::istreambuf_iterator<char>(in), {}};
        // A file that cannot be opened reads as empty, so this catches an incomplete directory.
        ASSERT_FALSE(stream.empty());
        Boot boot(stream);
        EXPECT_EQ(boot.result.outcome, c.boots ? Outcome::handoff : Outcome::halt) << boot.result.fault;
        EXPECT_EQ(boot.board->console_text(),
                  c.boots ? test_support::success_console() : test_support::data_error_console());
        const std::string kernel(c.kernel);
        EXPECT_EQ(boot.kernel(kernel.size()), Bytes(kernel.begin(), kernel.end()));
        // For refused files the expected text is empty, so the whole watched region has to be
        // unchanged.
        EXPECT_TRUE(boot.untouched_from(kernel.size()));
    }
}

}  // namespace
