// What korvane-image refuses: one line naming the file and the problem, a
// failing exit status, and no output left behind.
#include <lzma.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "image/constants.h"
#include "image/tool/kernel_stream.h"
#include "tool_runner.h"

namespace {

using namespace image_test;

class ImageErrors : public ScratchTest {
protected:
    // Runs the tool, expects a refusal of `file` whose message contains
    // `problem`, and checks that the folder holds only the inputs.
    void expect_refusal(const std::vector<std::string>& args, const std::string& file,
                        const std::string& problem) {
        std::vector<std::string> all = args;
        if (std::find(all.begin(), all.end(), "-o") == all.end())
            all.insert(all.end(), {"-o", path("out.elf"), "--raw", path("out.bin"), "--map", path("out.map")});
        const std::size_t before = entries();
        const ProgramResult r = run_tool(all);
        EXPECT_EQ(r.status, 1) << r.output;
        const std::string prefix = "korvane-image: " + file + ": ";
        EXPECT_EQ(r.output.rfind(prefix, 0), 0u) << r.output;
        EXPECT_NE(r.output.find(problem), std::string::npos) << r.output;
        EXPECT_EQ(std::count(r.output.begin(), r.output.end(), '\n'), 1) << r.output;
        EXPECT_EQ(r.output.back(), '\n');
        EXPECT_EQ(entries(), before) << "an output or temporary file was left behind";
    }

    std::size_t entries() const {
        std::size_t n = 0;
        for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir)) n++;
        return n;
    }
};

Bytes header(std::uint8_t properties, std::uint64_t size) {
    Bytes h{properties, 0x00, 0x00, 0x80, 0x00};
    for (int i = 0; i < 8; i++) h.push_back(static_cast<std::uint8_t>(size >> (8 * i)));
    return h;
}

Bytes xz_stream(const Bytes& data) {
    Bytes out(data.size() + 1024);
    std::size_t used = 0;
    EXPECT_EQ(lzma_easy_buffer_encode(1, LZMA_CHECK_CRC32, nullptr, data.data(), data.size(), out.data(), &used,
                                      out.size()),
              LZMA_OK);
    out.resize(used);
    return out;
}

TEST_F(ImageErrors, BadInputFiles) {
    const Bytes good = kernel_stream::compress(pattern(3000), {});
    auto with_size = [&](std::uint64_t size) {
        Bytes s = header(good[0], size);
        s.insert(s.end(), good.begin() + 13, good.end());
        return s;
    };
    Bytes bad_properties = good;
    bad_properties[0] = 225;
    // A gzip member of "x" as gzip writes it.
    const Bytes gzip{0x1F, 0x8B, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03, 0xAB, 0x00,
                     0x00, 0x83, 0x16, 0xDC, 0x8C, 0x01, 0x00, 0x00, 0x00};

    struct Case {
        const char* name;
        const char* option;
        Bytes contents;
        const char* problem;
    } const cases[] = {
        {"empty kernel", "--kernel", {}, "empty file"},
        {"empty stream", "--stream", {}, "empty file"},
        {"stream shorter than its header", "--stream", Bytes(good.begin(), good.begin() + 12), "13-byte header"},
        {"truncated stream", "--stream", Bytes(good.begin(), good.end() - 20), "ends after"},
        {"header only", "--stream", Bytes(good.begin(), good.begin() + 13), "ends after"},
        {"xz stream", "--stream", xz_stream(pattern(100)), "an xz stream"},
        {"gzip stream", "--stream", gzip, "a gzip stream"},
        {"properties byte 225", "--stream", bad_properties, "properties byte 225 is not below 225"},
        {"properties byte 255", "--stream", header(255, 1), "properties byte 255"},
        {"size above the limit", "--stream", with_size(KERNEL_MAX_SIZE + 1),
         "the header states 24,772,609 decoded bytes; the loader can place at most 24,772,608"},
        {"size 0", "--stream", with_size(0), "decoded size of 0"},
        {"lc + lp beyond liblzma", "--stream", header(8 + 9 * 4, 1), "--as-is"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write_file(path("input"), c.contents);
        expect_refusal({c.option, path("input")}, path("input"), c.problem);
        std::filesystem::remove(path("input"));
    }
}

TEST_F(ImageErrors, FilesThatCannotBeRead) {
    std::filesystem::create_directory(path("folder"));
    expect_refusal({"--kernel", path("missing")}, path("missing"), "No such file or directory");
    expect_refusal({"--stream", path("missing")}, path("missing"), "No such file or directory");
    expect_refusal({"--kernel", path("folder")}, path("folder"), "a directory");
    expect_refusal({"--stream", path("folder"), "--as-is"}, path("folder"), "a directory");
    if (geteuid() == 0) {
        // root reads a file whatever its mode; /proc/self/mem refuses a plain read.
        expect_refusal({"--kernel", "/proc/self/mem"}, "/proc/self/mem", "Input/output error");
    } else {
        write_file(path("locked"), {1, 2, 3});
        chmod(path("locked").c_str(), 0);
        expect_refusal({"--kernel", path("locked")}, path("locked"), "Permission denied");
    }
}

TEST_F(ImageErrors, OutputAndLoaderProblems) {
    write_file(path("k.bin"), pattern(100));
    // Every output is written beside its target first; none is left when one fails.
    expect_refusal({"--kernel", path("k.bin"), "-o", path("nowhere/x.elf")}, path("nowhere/x.elf"),
                   "cannot create");
    // The image is written by then; the raw image's folder is missing.
    expect_refusal({"--kernel", path("k.bin"), "-o", path("x.elf"), "--raw", path("nowhere/x.bin")},
                   path("nowhere/x.bin"), "cannot create");
    std::vector<std::string> args{KORVANE_IMAGE_TOOL, "--loader-dir", path("none"), "--kernel", path("k.bin"),
                                  "-o", path("x.elf")};
    const ProgramResult r = run_program(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.output.rfind("korvane-image: " + path("none") + "/loader.o: missing", 0), 0u) << r.output;
    EXPECT_FALSE(std::filesystem::exists(path("x.elf")));
}

// The largest kernel the loader can place goes in; one byte more does not.
TEST_F(ImageErrors, KernelSizeLimit) {
    Bytes kernel(KERNEL_MAX_SIZE, 0);
    for (std::size_t i = 0; i < kernel.size(); i += 4096) kernel[i] = static_cast<std::uint8_t>(i >> 12);
    write_file(path("max.bin"), kernel);
    const ProgramResult r = run_tool({"--kernel", path("max.bin"), "-o", path("max.elf"), "--raw",
                                      path("max.raw"), "--map", path("max.map")});
    ASSERT_EQ(r.status, 0) << r.output;
    const Bytes raw = read_file(path("max.raw"));
    const std::uint32_t start = read_map(path("max.map")).at("LOADER_STREAM_START").address;
    const Bytes stream(raw.begin() + (start - 0x81800000u), raw.end());
    ASSERT_GT(stream.size(), 13u);
    EXPECT_EQ(Bytes(stream.begin() + 5, stream.begin() + 13), (Bytes{0x00, 0x00, 0x7A, 0x01, 0, 0, 0, 0}));
    EXPECT_EQ(kernel_stream::decode(stream), kernel);
    for (const char* f : {"max.bin", "max.elf", "max.raw", "max.map"}) std::filesystem::remove(path(f));

    kernel.push_back(0);
    write_file(path("over.bin"), kernel);
    expect_refusal({"--kernel", path("over.bin")}, path("over.bin"),
                   "24,772,609 bytes; the loader can place at most 24,772,608");
}

// Inputs a user mixes up: a huge (sparse) file, refused before it is read,
// and a kernel given as a stream.
TEST_F(ImageErrors, MixedUpInputs) {
    auto sparse = [&](const std::string& name, std::uintmax_t size) {
        write_file(path(name), {});
        std::filesystem::resize_file(path(name), size);
        return path(name);
    };
    const std::string over = sparse("100m.img", 100u << 20);
    expect_refusal({"--kernel", over}, over, "the loader can place at most 24,772,608");
    const std::string huge = sparse("3g.img", std::uintmax_t{3} << 30);
    expect_refusal({"--kernel", huge}, huge, "3,221,225,472 bytes; the loader can place at most 24,772,608");
    expect_refusal({"--stream", huge}, huge, "a stream of at most 24,772,608");
    expect_refusal({"--stream", huge, "--as-is"}, huge, "a stream of at most 24,772,608");
    std::filesystem::remove(over);
    std::filesystem::remove(huge);

    // A kernel whose first bytes are code reads as a header of an absurd size.
    Bytes kernel = pattern(5000);
    kernel[0] = 0x10;  // a MIPS branch: a valid properties byte
    write_file(path("kernel.bin"), kernel);
    expect_refusal({"--stream", path("kernel.bin")}, path("kernel.bin"), "the loader can place at most");
}

TEST(ImageArguments, BadArgumentsPrintUsage) {
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"-o", "x.elf"},
        {"--kernel", "k.bin"},
        {"--kernel", "k.bin", "--stream", "s.lzma", "-o", "x.elf"},
        {"--kernel", "k.bin", "--as-is", "-o", "x.elf"},
        {"--kernel", "k.bin", "-o", "x.elf", "--frobnicate"},
        {"--kernel", "k.bin", "-o"},
        {"--kernel", "k.bin", "-o", "x.elf", "--lc", "3"},
        {"--kernel", "k.bin", "-o", "x.elf", "--pb", "5"},
        {"--kernel", "k.bin", "-o", "x.elf", "--dict-size", "12Q"},
        {"--kernel", "k.bin", "-o", "x.elf", "--dict-size", "1024"},
        {"--kernel", "k.bin", "-o", "x.elf", "--lp", "-1"},
    };
    for (const auto& args : cases) {
        std::vector<std::string> argv{KORVANE_IMAGE_TOOL};
        argv.insert(argv.end(), args.begin(), args.end());
        const ProgramResult r = run_program(argv);
        std::string shown;
        for (const auto& a : args) shown += a + " ";
        EXPECT_EQ(r.status, 2) << shown << "\n" << r.output;
        EXPECT_NE(r.output.find("usage: korvane-image"), std::string::npos) << shown;
    }
    const ProgramResult help = run_program({KORVANE_IMAGE_TOOL, "--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.output.find("preset 6"), std::string::npos);
}

}  // namespace
