// What korvane-image refuses: one line naming the file and the problem, a
// failing exit status, and no output left behind.
#include <lzma.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "image/constants.h"
#include "image/tool/group_digits.h"
#include "image/tool/kernel_stream.h"
#include "image/tool/loader_image.h"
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
    // An ELF executable, as a kernel's link leaves it before objcopy.
    const Bytes elf = wrap_image(pattern(64));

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
        {"ELF file as a kernel", "--kernel", elf,
         "an ELF file, not a raw kernel: give the raw binary linked at 0x80060000 (mips-linux-gnu-objcopy -O binary"},
        {"ELF file as a stream", "--stream", elf, "an ELF file, not an LZMA-alone stream"},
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
    std::filesystem::create_directory(path("folder"));
    // Every output is tried beside its target first; none is left when one fails.
    expect_refusal({"--kernel", path("k.bin"), "-o", path("nowhere/x.elf")}, path("nowhere/x.elf"),
                   "cannot create");
    expect_refusal({"--kernel", path("k.bin"), "-o", path("x.elf"), "--raw", path("nowhere/x.bin")},
                   path("nowhere/x.bin"), "cannot create");
    // A folder would refuse the last rename, after the image was in place.
    expect_refusal({"--kernel", path("k.bin"), "-o", path("x.elf"), "--map", path("folder")}, path("folder"),
                   "a directory");
    // The kernel itself as the output.
    expect_refusal({"--kernel", path("k.bin"), "-o", path("x.elf"), "--raw", path("k.bin")}, path("k.bin"),
                   "the same file as the input " + path("k.bin"));
    EXPECT_EQ(read_file(path("k.bin")), pattern(100));
    std::vector<std::string> args{KORVANE_IMAGE_TOOL, "--loader-dir", path("none"), "--kernel", path("k.bin"),
                                  "-o", path("x.elf")};
    const std::size_t before = entries();
    const ProgramResult r = run_program(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.output.rfind("korvane-image: " + path("none") + "/loader.o: missing", 0), 0u) << r.output;
    EXPECT_FALSE(std::filesystem::exists(path("x.elf")));
    EXPECT_EQ(entries(), before) << "an output or temporary file was left behind";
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

// The image's own limit: code, texts and stream end at or below the link
// address in the loaded copy.  The largest stream that fits goes in; one
// byte more, or an incompressible kernel under the kernel limit, is refused
// before the link with the sizes in the message.
TEST_F(ImageErrors, ImageSizeLimit) {
    write_file(path("probe.bin"), {0});
    ASSERT_EQ(run_tool({"-q", "--stream", path("probe.bin"), "--as-is", "-o", path("probe.elf"), "--map",
                        path("probe.map")}).status, 0);
    const std::uint32_t code = read_map(path("probe.map")).at("LOADER_STREAM_START").address - 0x81800000u;
    for (const char* f : {"probe.bin", "probe.elf", "probe.map"}) std::filesystem::remove(path(f));
    const std::uint32_t limit = 24772608;

    Bytes stream = pattern(limit - code);
    write_file(path("fits.bin"), stream);
    const ProgramResult r =
        run_tool({"-q", "--stream", path("fits.bin"), "--as-is", "-o", path("fits.elf"), "--map", path("fits.map")});
    ASSERT_EQ(r.status, 0) << r.output;
    const auto map = read_map(path("fits.map"));
    EXPECT_EQ(map.at("LOADER_STREAM_END").address, 0x81800000u + limit);
    EXPECT_EQ(map.at("LOADER_VARS_START").address, 0x81800000u + limit) << "the loaded copy ends at the link address";
    for (const char* f : {"fits.bin", "fits.elf", "fits.map"}) std::filesystem::remove(path(f));

    stream.push_back(0);
    write_file(path("over.bin"), stream);
    expect_refusal({"--stream", path("over.bin"), "--as-is"}, path("over.bin"),
                   "the image would be 24,772,609 bytes (" + group_digits(code) +
                       " of code and texts, " + group_digits(stream.size()) +
                       " of stream): its loaded copy must end at or below the link address 0x81800000, "
                       "so an image is at most 24,772,608 bytes");
    std::filesystem::remove(path("over.bin"));

    // Noise does not compress: its stream is longer than the kernel.  A
    // small dictionary keeps the compression quick.
    write_file(path("noise.bin"), pattern(KERNEL_MAX_SIZE, 9));
    expect_refusal({"--kernel", path("noise.bin"), "--dict-size", "4K"}, path("noise.bin"),
                   "its loaded copy must end at or below the link address 0x81800000, so an image is at most "
                   "24,772,608 bytes");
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
    expect_refusal({"--stream", huge}, huge, "the image must end at or below the link address: a stream of at most 24,772,608");
    expect_refusal({"--stream", huge, "--as-is"}, huge, "at or below the link address: a stream of at most 24,772,608");
    std::filesystem::remove(over);
    std::filesystem::remove(huge);

    // A kernel whose first bytes are code reads as a header of an absurd size.
    Bytes kernel = pattern(5000);
    kernel[0] = 0x10;  // a MIPS branch: a valid properties byte
    write_file(path("kernel.bin"), kernel);
    expect_refusal({"--stream", path("kernel.bin")}, path("kernel.bin"), "the loader can place at most");
}

// Bad usage: "korvane-image: SUBJECT: reason", the pointer to --help, and
// exit status 64; nothing else is printed.
TEST(ImageArguments, BadUsage) {
    const struct {
        std::vector<std::string> args;
        const char* subject;
    } cases[] = {
        {{}, "--kernel or --stream"},
        {{"-o", "x.elf"}, "--kernel or --stream"},
        {{"--kernel", "k.bin"}, "-o"},
        {{"--kernel", "k.bin", "--stream", "s.lzma", "-o", "x.elf"}, "--stream"},
        {{"--kernel", "k.bin", "--as-is", "-o", "x.elf"}, "--as-is"},
        {{"--kernel", "k.bin", "-o", "x.elf", "--frobnicate"}, "--frobnicate"},
        {{"--kernel", "k.bin", "-o", "x.elf", "stray"}, "stray"},
        {{"--kernel", "k.bin", "-o"}, "-o"},
        {{"--kernel=", "-o", "x.elf"}, "--kernel"},
        {{"--kernel", "k.bin", "-o", "x.elf", "--as-is=yes"}, "--as-is"},
        {{"--kernel", "k.bin", "-o", "x.elf", "--lc", "3"}, "--lc"},
        {{"--kernel", "k.bin", "-o", "x.elf", "--lp=4"}, "--lp"},
        {{"--kernel", "k.bin", "-o", "x.elf", "--pb", "5"}, "--pb"},
        {{"--kernel", "k.bin", "-o", "x.elf", "--dict-size", "12Q"}, "--dict-size"},
        {{"--kernel", "k.bin", "-o", "x.elf", "--dict-size=1024"}, "--dict-size"},
        {{"--kernel", "k.bin", "-o", "x.elf", "--lp", "-1"}, "--lp"},
        {{"--kernel", "k.bin", "-o", "x.elf", "--map", "./x.elf"}, "--map"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> argv{KORVANE_IMAGE_TOOL};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        std::string shown;
        for (const auto& a : c.args) shown += a + " ";
        SCOPED_TRACE(shown);
        const ProgramResult r = run_program(argv);
        EXPECT_EQ(r.status, 64) << r.output;
        const std::string first = "korvane-image: " + std::string(c.subject) + ": ";
        EXPECT_EQ(r.output.rfind(first, 0), 0u) << r.output;
        const std::size_t newline = r.output.find('\n');
        ASSERT_NE(newline, std::string::npos) << r.output;
        EXPECT_EQ(r.output.substr(newline + 1), "Try 'korvane-image --help' for more information.\n");
    }
}

TEST(ImageArguments, HelpAndVersion) {
    const ProgramResult help = run_program({KORVANE_IMAGE_TOOL, "--help"});
    EXPECT_EQ(help.status, 0);
    for (const char* text : {"preset 6", "kernel at most 24,772,608 bytes", "image  at most 24,772,608 bytes",
                             "Exit status: 0 built, 1 an input or build error, 64 bad usage."})
        EXPECT_NE(help.output.find(text), std::string::npos) << text;

    const ProgramResult version = run_program({KORVANE_IMAGE_TOOL, "--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.output, "korvane-image " KORVANE_VERSION "\n");
}

}  // namespace
