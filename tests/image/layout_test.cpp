// The linked image for streams of several lengths: where the stream, the
// variables, the stack and the workspace land, and the raw image's bytes.
#include <lzma.h>

#include "image/constants.h"
#include "image/tool/kernel_stream.h"
#include "tool_runner.h"

namespace {

using namespace image_test;

// Each build writes its three outputs into the test's scratch folder and reads them back into
// memory, so a test can run several builds in turn: a later one replaces the files but not the
// Built values already returned.
class ImageLayout : public ScratchTest {
protected:
    struct Built {
        Bytes raw, elf;
        std::map<std::string, MapLine> map;
    };

    Built build(const std::vector<std::string>& input) {
        std::vector<std::string> args = input;
        args.push_back("-q");
        // Flags start with '-' and go in as they are; the other entries are file names and get the
        // scratch folder in front.
        for (const char* a : {"-o", "i.elf", "--raw", "i.bin", "--map", "i.map"})
            args.push_back(a[0] == '-' ? std::string(a) : path(a));
        const ProgramResult r = run_tool(args);
        // EXPECT and not ASSERT, because ASSERT returns without a value and this method has one to
        // return. After a failed run the map may be empty, and the tests' map.at() then throws,
        // which also fails the test.
        EXPECT_EQ(r.status, 0) << r.output;
        EXPECT_EQ(r.output, "");
        return {read_file(path("i.bin")), read_file(path("i.elf")), read_map(path("i.map"))};
    }

    // Embeds bytes that need not be an LZMA stream, such as the one-byte probe or pattern();
    // --as-is goes with them for that reason.
    Built build_as_is(const Bytes& stream) {
        write_file(path("s.bin"), stream);
        return build({"--stream", path("s.bin"), "--as-is"});
    }
};

TEST_F(ImageLayout, ConstantsFollowTheStreamLength) {
    // The stream's start depends on the code alone; find it with a probe,
    // then choose one length that ends the image on a cache line.
    const std::uint32_t start = build_as_is({0x5A}).map.at("LOADER_STREAM_START").address;
    ASSERT_NE(start, 0u);
    // start + aligned_length = (start - start % 32) + 64, a multiple of 32. With start % 32 = 20
    // the length is 44, and 20 + 44 = 64. The result lies between 33 and 64, so it differs from
    // the other lengths in the list.
    const std::uint32_t aligned_length = 64 - start % 32;

    for (std::uint32_t length : {1u, 13u, 31u, aligned_length, 4096u + 7u}) {
        SCOPED_TRACE(testing::Message() << "stream of " << length << " bytes");
        const Bytes stream = pattern(length, length);
        const Built b = build_as_is(stream);
        const auto& m = b.map;
        auto at = [&](const char* name) { return m.at(name).address; };

        EXPECT_EQ(at("KERNEL_LOAD_ADDR"), 0x80060000u);
        EXPECT_EQ(at("LOADER_LINK_ADDR"), 0x81800000u);
        EXPECT_EQ(at("LOADER_STACK_SIZE"), 0x2000u);
        EXPECT_EQ(at("CACHE_LINE_SIZE"), 32u);
        // Same address as in the probe: the stream's length moves what follows the stream, not its
        // start.
        EXPECT_EQ(at("LOADER_STREAM_START"), start);
        const std::uint32_t end = at("LOADER_STREAM_END");
        EXPECT_EQ(end, start + length);
        const std::uint32_t vars = at("LOADER_VARS_START");
        EXPECT_EQ(vars % 32, 0u);
        // With the check above this makes vars the end rounded up to 32: an end one byte past a
        // line leaves 31 bytes of fill. vars >= end has to come first, since the unsigned
        // difference would wrap.
        EXPECT_TRUE(vars >= end && vars - end < 32) << std::hex << vars;
        if (length == aligned_length) EXPECT_EQ(vars, end) << "no fill when the image ends on a line";
        EXPECT_EQ(at("LOADER_VARS_END"), vars + 32);
        // The stack takes the 0x2000 bytes above the variables. It grows down from its top, so the
        // workspace can begin at that same address.
        EXPECT_EQ(at("LOADER_STACK_TOP"), vars + 32 + 0x2000);
        EXPECT_EQ(at("LOADER_WORKSPACE_ADDR"), at("LOADER_STACK_TOP"));
        for (const auto& [name, line] : m)
            if (line.kind == "constant") EXPECT_EQ(line.size, 0u) << name;

        // The variables, one word each, in their order.
        const char* variables[] = {"stream_left", "stream_next", "lc",          "lp",
                                   "pb",          "probs",       "kernel_size", "kernel_load_addr"};
        // Eight words fill the 32 bytes up to LOADER_VARS_END: the last one, kernel_load_addr, is
        // at vars + 28.
        for (std::uint32_t i = 0; i < 8; i++) {
            EXPECT_EQ(m.at(variables[i]).address, vars + 4 * i) << variables[i];
            EXPECT_EQ(m.at(variables[i]).size, 4u);
            EXPECT_EQ(m.at(variables[i]).kind, "variable");
        }

        // Code, texts, stream: the stream's bytes end the raw image.
        ASSERT_EQ(b.raw.size(), end - 0x81800000u);
        // The size check before this line also rules out variables, stack or workspace in the raw
        // file, and makes end() - length a valid position.
        EXPECT_TRUE(std::equal(stream.begin(), stream.end(), b.raw.end() - length));
        EXPECT_EQ(m.at("startup").address, 0x81800000u);
        EXPECT_EQ(m.at("startup").kind, "routine");
        EXPECT_EQ(m.at("loader_texts").address % 4, 0u);
        EXPECT_EQ(m.at("loader_texts_end").address, start);
        EXPECT_EQ(start % 4, 0u);
        for (const auto& [name, line] : m) {
            if (line.kind == "routine")
                EXPECT_LE(line.address + line.size, m.at("loader_texts").address) << name;
            if (line.kind == "text") {
                EXPECT_EQ(line.address % 4, 0u) << name;
                EXPECT_GE(line.address, m.at("loader_texts").address) << name;
                EXPECT_LE(line.address + line.size, start) << name;
            }
        }

        // The ELF file carries the same bytes at 0x1000.
        ASSERT_GE(b.elf.size(), 0x1000 + b.raw.size());
        EXPECT_TRUE(std::equal(b.raw.begin(), b.raw.end(), b.elf.begin() + 0x1000));
        // The program header starts at 0x34, behind the 52-byte ELF header, and its fifth word is
        // the size in the file.
        EXPECT_EQ(be32(b.elf, 0x34 + 16), b.raw.size()) << "p_filesz";
    }
}

TEST_F(ImageLayout, CompressedKernelDecodesFromTheImage) {
    const Bytes kernel = pattern(20000, 3);
    write_file(path("k.bin"), kernel);
    const Built b = build({"--kernel", path("k.bin")});
    const std::uint32_t start = b.map.at("LOADER_STREAM_START").address;
    // Address minus link address is the offset in the raw image; the stream runs from there to the
    // end.
    const Bytes stream(b.raw.begin() + (start - 0x81800000u), b.raw.end());
    ASSERT_GE(stream.size(), 13u);
    // The properties byte is (pb * 5 + lp) * 9 + lc: (2 * 5 + 2) * 9 + 1 = 109 = 0x6D.
    EXPECT_EQ(stream[0], 0x6D);  // lc 1, lp 2, pb 2
    // Both fields are little-endian: four bytes of dictionary size, 0x00800000, then eight of
    // kernel size, 0x4E20.
    EXPECT_EQ(Bytes(stream.begin() + 1, stream.begin() + 13),
              (Bytes{0x00, 0x00, 0x80, 0x00, 0x20, 0x4E, 0, 0, 0, 0, 0, 0}));  // 8 MiB, 20000
    EXPECT_EQ(kernel_stream::decode(stream), kernel);
}

TEST_F(ImageLayout, OptionsReachTheHeader) {
    const Bytes kernel = pattern(3000, 4);
    write_file(path("k.bin"), kernel);
    const Built b = build({"--kernel", path("k.bin"), "--lc", "3", "--lp", "0", "--pb", "2", "--dict-size", "64K"});
    const std::uint32_t start = b.map.at("LOADER_STREAM_START").address;
    const Bytes stream(b.raw.begin() + (start - 0x81800000u), b.raw.end());
    // (2 * 5 + 0) * 9 + 3 = 93 = 0x5D, then 64 KiB = 0x00010000 with its low byte first.
    EXPECT_EQ(Bytes(stream.begin(), stream.begin() + 5), (Bytes{0x5D, 0x00, 0x00, 0x01, 0x00}));
    EXPECT_EQ(kernel_stream::decode(stream), kernel);
}

TEST_F(ImageLayout, UnknownSizeIsPatchedInTheEmbeddedHeader) {
    const Bytes kernel = pattern(4321, 5);
    lzma_options_lzma opt;
    lzma_lzma_preset(&opt, 2);
    Bytes stream(8192);
    lzma_stream s = LZMA_STREAM_INIT;
    ASSERT_EQ(lzma_alone_encoder(&s, &opt), LZMA_OK);
    s.next_in = kernel.data();
    s.avail_in = kernel.size();
    s.next_out = stream.data();
    s.avail_out = stream.size();
    // One call with LZMA_FINISH must take the whole input; LZMA_STREAM_END also shows that the
    // 8192 bytes were room enough.
    ASSERT_EQ(lzma_code(&s, LZMA_FINISH), LZMA_STREAM_END);
    stream.resize(s.total_out);
    lzma_end(&s);
    // liblzma's encoder leaves the size unknown, eight bytes of 0xFF from offset 5. Without that
    // the test would have nothing to patch.
    ASSERT_EQ(stream[5], 0xFF);

    write_file(path("s.lzma"), stream);
    const Built b = build({"--stream", path("s.lzma")});
    Bytes expected = stream;
    const Bytes size{0xE1, 0x10, 0, 0, 0, 0, 0, 0};  // 4321
    // Only bytes 5 to 12 may differ from the given stream; the end marker behind the data stays.
    std::copy(size.begin(), size.end(), expected.begin() + 5);
    ASSERT_GE(b.raw.size(), expected.size());
    EXPECT_EQ(Bytes(b.raw.end() - expected.size(), b.raw.end()), expected);
}

}  // namespace
