// korvane-image's command line on good input: the summary line after a
// build, -q, and the --opt=value form.
#include <cstdio>

#include "image/tool/group_digits.h"
#include "image/tool/kernel_stream.h"
#include "tool_runner.h"

namespace {

using namespace image_test;

class ImageCommandLine : public ScratchTest {};

// Bytes of the decoder's workspace for lc + lp = 0 and 3 (32-bit entries).
constexpr std::uint32_t workspace_lclp0 = 10456;
constexpr std::uint32_t workspace_lclp3 = 31960;

TEST_F(ImageCommandLine, SummaryLine) {
    const Bytes kernel = pattern(20000, 11);
    write_file(path("kernel.bin"), kernel);
    write_file(path("ready.lzma"), kernel_stream::compress(kernel, {}));
    Bytes bad_properties = pattern(300, 12);
    bad_properties[0] = 230;
    write_file(path("bad-properties.bin"), bad_properties);

    struct Case {
        const char* name;
        std::vector<std::string> input;
        std::uint64_t kernel_size;  // 0: not stated
        std::int64_t workspace;     // -1: the loader halts before using one
    } const cases[] = {
        {"kernel", {"--kernel", path("kernel.bin")}, 20000, workspace_lclp3},
        {"kernel, lc 0 lp 0", {"--kernel", path("kernel.bin"), "--lc", "0", "--lp", "0"}, 20000, workspace_lclp0},
        {"checked stream", {"--stream", path("ready.lzma")}, 20000, workspace_lclp3},
        {"stream as is, size stated", {"--stream", path("ready.lzma"), "--as-is"}, 20000, workspace_lclp3},
        {"stream as is, invalid properties", {"--stream", path("bad-properties.bin"), "--as-is"}, 0, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = c.input;
        args.insert(args.end(), {"-o", path("i.elf"), "--raw", path("i.bin"), "--map", path("i.map")});
        const ProgramResult r = run_tool(args);
        ASSERT_EQ(r.status, 0) << r.output;

        const auto map = read_map(path("i.map"));
        const std::uint32_t stream = map.at("LOADER_STREAM_END").address - map.at("LOADER_STREAM_START").address;
        const std::uint64_t image = read_file(path("i.bin")).size();
        std::string expected = path("i.elf") + ": kernel ";
        if (c.kernel_size != 0) {
            char ratio[32];
            std::snprintf(ratio, sizeof ratio, "%.1f%%", 100.0 * stream / c.kernel_size);
            expected += group_digits(c.kernel_size) + " bytes, stream " + group_digits(stream) + " bytes (" + ratio +
                        "), ";
        } else {
            expected += "size not stated, stream " + group_digits(stream) + " bytes, ";
        }
        expected += "image " + group_digits(image) + " bytes, boot RAM up to ";
        char end[16];
        const std::uint32_t top = map.at("LOADER_WORKSPACE_ADDR").address;
        std::snprintf(end, sizeof end, "0x%08X", c.workspace < 0 ? top : top + static_cast<std::uint32_t>(c.workspace));
        expected += end;
        expected += c.workspace < 0 ? " (the stack top; properties byte 230 halts the loader)\n"
                                    : " (the decoder's workspace end)\n";
        EXPECT_EQ(r.output, expected);

        args.push_back("-q");
        const ProgramResult quiet = run_tool(args);
        EXPECT_EQ(quiet.status, 0);
        EXPECT_EQ(quiet.output, "");
    }
}

// Every option that takes a value takes it as --opt=value too, with the
// same result.
TEST_F(ImageCommandLine, ValueInTheSameArgument) {
    write_file(path("kernel.bin"), pattern(5000, 13));
    const ProgramResult apart =
        run_program({KORVANE_IMAGE_TOOL, "-q", "--kernel", path("kernel.bin"), "-o", path("a.elf"), "--raw",
                     path("a.bin"), "--map", path("a.map"), "--lc", "0", "--lp", "1", "--pb", "1", "--dict-size",
                     "64K", "--loader-dir", KORVANE_LOADER_DIR});
    ASSERT_EQ(apart.status, 0) << apart.output;
    const ProgramResult joined =
        run_program({KORVANE_IMAGE_TOOL, "-q", "--kernel=" + path("kernel.bin"), "-o", path("j.elf"),
                     "--raw=" + path("j.bin"), "--map=" + path("j.map"), "--lc=0", "--lp=1", "--pb=1",
                     "--dict-size=64K", std::string("--loader-dir=") + KORVANE_LOADER_DIR});
    ASSERT_EQ(joined.status, 0) << joined.output;
    EXPECT_EQ(read_file(path("a.elf")), read_file(path("j.elf")));
    EXPECT_EQ(read_file(path("a.bin")), read_file(path("j.bin")));
    EXPECT_EQ(read_file(path("a.map")), read_file(path("j.map")));
    // The options reached the stream: properties byte (pb * 5 + lp) * 9 + lc
    // and a 64 KiB dictionary.
    const Bytes raw = read_file(path("j.bin"));
    const std::size_t stream = read_map(path("j.map")).at("LOADER_STREAM_START").address - 0x81800000u;
    EXPECT_EQ(Bytes(raw.begin() + stream, raw.begin() + stream + 5), (Bytes{54, 0x00, 0x00, 0x01, 0x00}));
}

}  // namespace
