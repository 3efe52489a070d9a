// The boot's cost on the board, counted in guest instructions: the start-up
// copy, its cache loop and the kernel's write-back per word and per line,
// and the bench's own accounting of a whole boot.
#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

#include "bench/measure.h"

namespace korvane::bench {
namespace {

const std::string dir = KORVANE_BENCH_DIR;

std::string image(int size) { return dir + "/image-" + std::to_string(size) + ".elf"; }
std::string map(int size) { return dir + "/image-" + std::to_string(size) + ".map"; }

// Two images that differ only in their kernel's length: what the loops
// cost per word and per line is the difference of the counts over the
// difference of the words and lines, free of the fixed code around them.
TEST(BenchCost, LoopsCostAtMostTheirBudgetPerWordAndLine) {
    const LoopCounts small = count_loops(image(3000), map(3000));
    const LoopCounts large = count_loops(image(9000), map(9000));
    ASSERT_GT(large.words_copied, small.words_copied);
    ASSERT_GT(large.kernel_lines, small.kernel_lines);

    const std::uint64_t words = large.words_copied - small.words_copied;
    const std::uint64_t copy = large.before_first_cache - small.before_first_cache;
    EXPECT_LE(copy, 5 * words) << "start-up copy: " << copy << " instructions for " << words << " words";

    const std::uint64_t lines = large.startup_lines - small.startup_lines;
    const std::uint64_t startup_cache = (large.before_sync - large.before_first_cache) -
                                        (small.before_sync - small.before_first_cache);
    EXPECT_LE(startup_cache, 4 * lines)
        << "start-up cache loop: " << startup_cache << " instructions for " << lines << " lines";

    const std::uint64_t kernel_lines = large.kernel_lines - small.kernel_lines;
    const std::uint64_t writeback = large.writeback - small.writeback;
    EXPECT_LE(writeback, 4 * kernel_lines)
        << "kernel write-back: " << writeback << " instructions for " << kernel_lines << " lines";
}

// Every instruction of a boot lands in exactly one named phase, and the
// bare decoder program decodes the image's own stream to the same kernel.
TEST(BenchCost, BootIsBookedWholeAndBareDecoderMatches) {
    const std::vector<std::uint8_t> kernel = read_file(dir + "/kernel-9000.bin");
    const BootCost boot = measure_boot(image(9000), map(9000), &kernel);

    EXPECT_EQ(std::accumulate(boot.phases.begin(), boot.phases.end(), std::uint64_t{0}), boot.total);
    EXPECT_EQ(boot.phase(Phase::other), 0u);
    for (const auto& [name, count] : boot.other_routines) ADD_FAILURE() << name << ": " << count;
    for (Phase p : {Phase::startup, Phase::console, Phase::header, Phase::decoding, Phase::main,
                    Phase::writeback, Phase::handoff})
        EXPECT_GT(boot.phase(p), 0u) << phase_title(p);
    EXPECT_EQ(boot.kernel_size, kernel.size());

    // Below the 16-byte argument save area that start-up leaves, within
    // the 8 KiB stack.
    EXPECT_GT(boot.stack_bytes, 16u);
    EXPECT_LT(boot.stack_bytes, 0x2000u);
    EXPECT_GT(boot.decoder_bytes, 0u);
    EXPECT_LT(boot.decoder_bytes, boot.code_bytes);
    EXPECT_GT(boot.texts_bytes, 0u);

    // The reference decodes the same stream to the same kernel (compared
    // byte for byte inside), at some cost per byte whichever is faster.
    const BareCost bare = measure_bare_decoder(KORVANE_BARE_DECODER_ELF, boot.stream, &kernel);
    EXPECT_EQ(bare.decoded, kernel.size());
    EXPECT_GT(bare.instructions, kernel.size());
}

// Each goal is judged at its own limit, inclusive or not as it is stated,
// and a figure that misses one goal fails that goal alone.
TEST(BenchCost, GoalsAreJudgedAtTheirLimits) {
    struct Case {
        const char* name;
        double realistic, initramfs;
        std::uint32_t code, stack;
        double seconds;
        std::vector<bool> met;  // realistic, initramfs, code, stack, seconds
    };
    const Case cases[] = {
        {"all well inside", 0.80, 0.79, 5360, 400, 3.0, {true, true, true, true, true}},
        {"every figure at its limit", 0.85, 0.85, 7000, 1023, 14.99, {true, true, true, true, true}},
        {"ratio just over on one payload", 0.80, 0.8501, 5360, 400, 3.0, {true, false, true, true, true}},
        {"today's loader", 0.9679, 0.9321, 9560, 440, 7.4, {false, false, false, true, true}},
        {"one code byte over", 0.80, 0.80, 7001, 400, 3.0, {true, true, false, true, true}},
        {"stack of 1 KiB", 0.80, 0.80, 5360, 1024, 3.0, {true, true, true, false, true}},
        {"boot of 15 s", 0.80, 0.80, 5360, 400, 15.0, {true, true, true, true, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReferenceFigures f;
        f.ratios = {{"realistic", c.realistic}, {"initramfs", c.initramfs}};
        f.code_bytes = c.code;
        f.stack_bytes = c.stack;
        f.boot_seconds = c.seconds;
        const std::vector<GoalCheck> checks = check_goals(f);
        ASSERT_EQ(checks.size(), c.met.size());
        for (std::size_t i = 0; i < checks.size(); i++) EXPECT_EQ(checks[i].met, c.met[i]) << checks[i].goal;
        EXPECT_NE(checks[1].goal.find("initramfs"), std::string::npos);
    }
    // Without a timed boot there is no wall-time goal to judge.
    ReferenceFigures untimed;
    untimed.ratios = {{"realistic", 0.8}};
    EXPECT_EQ(check_goals(untimed).size(), 3u);
}

TEST(BenchCost, RoutinesAreBookedByTheirPlainNames) {
    struct Case {
        const char* symbol;
        const char* plain;
        Phase phase;
    };
    const Case cases[] = {
        {"startup", "startup", Phase::startup},
        {"_Z13decode_kernelv", "decode_kernel", Phase::decoding},
        {"_Z11lzma_decodeRK12DecoderPropsPKhjPhj", "lzma_decode", Phase::decoding},
        {"_ZN12_GLOBAL__N_119lzma_decode_symbolsEv", "lzma_decode_symbols", Phase::decoding},
        {"LzmaDec_DecodeReal2", "LzmaDec_DecodeReal2", Phase::decoding},
        {"LzmaDec_AllocateProbs2.isra.0", "LzmaDec_AllocateProbs2", Phase::decoding},
        {"_Z22writeback_kernel_linesjj", "writeback_kernel_lines", Phase::writeback},
        {"_ZN12_GLOBAL__N_110fill_fieldEPcPKcjjj", "fill_field", Phase::console},
        {"lp_Print", "lp_Print", Phase::console},
        {"_Z18read_stream_headerv", "read_stream_header", Phase::header},
        {"halt_system", "halt_system", Phase::other},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(plain_name(c.symbol), c.plain) << c.symbol;
        EXPECT_EQ(phase_of(c.symbol), c.phase) << c.symbol;
    }
}

}  // namespace
}  // namespace korvane::bench
