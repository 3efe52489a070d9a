// The ELF wrapper around the raw image: every field at its offset, and the
// binutils reader's view of a real image.
#include "image/tool/elf32.h"
#include "image/tool/loader_image.h"
#include "tool_runner.h"

namespace {

using namespace image_test;

// The address the wrapper gives as entry point, segment address and .text address.
constexpr std::uint32_t load = 0x80060000;

// The offsets build on one another: .symtab is at 0x1000 + image_size rounded up to 4, the section
// headers follow 212 bytes later (96 of symbols, 81 and 33 of strings, 2 of fill), and five
// headers of 40 bytes end the file. For size 5: 0x1005 becomes 0x1008, then 0x10DC, then 0x11A4.
struct WrapCase {
    std::uint32_t image_size;
    // Offsets that follow from the size: .symtab, section headers, file end.
    std::uint32_t symtab, shoff, file_size;
};

// The shipped image's size, and sizes that leave 0 to 3 bytes of fill
// between .text and .symtab.
const WrapCase wrap_cases[] = {
    {0x613304, 0x614304, 0x6143D8, 6374560},
    {1, 0x1004, 0x10D8, 0x11A0},
    {5, 0x1008, 0x10DC, 0x11A4},
    {6, 0x1008, 0x10DC, 0x11A4},
    {7, 0x1008, 0x10DC, 0x11A4},
    {8, 0x1008, 0x10DC, 0x11A4},
};

// Expected values are written out as numbers and not taken from the tool's ELF definitions, so an
// error in those cannot cancel itself out here.
TEST(ImageWrapper, FieldByField) {
    for (const auto& c : wrap_cases) {
        SCOPED_TRACE(testing::Message() << "image size " << c.image_size);
        const Bytes raw = pattern(c.image_size);
        const Bytes f = wrap_image(raw);
        // Must hold before the rest runs: the reads below index and step through f by offsets
        // taken from the case.
        ASSERT_EQ(f.size(), c.file_size);

        // After the magic: 1 for 32-bit, 2 for big-endian, 1 for the ELF version.
        const Bytes ident{0x7F, 'E', 'L', 'F', 1, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0};
        EXPECT_EQ(Bytes(f.begin(), f.begin() + 16), ident);
        // Pairs of offset and value: executable type, machine 8 for MIPS, then the sizes and
        // counts of the headers: 52 for this one, one program header of 32, five section headers
        // of 40. Section 4 holds the section names.
        const std::pair<std::size_t, std::uint32_t> header16[] = {
            {16, 2}, {18, 8}, {40, 52}, {42, 32}, {44, 1}, {46, 40}, {48, 5}, {50, 4}};
        for (auto [offset, value] : header16) EXPECT_EQ(be16(f, offset), value) << "header offset " << offset;
        // Version, entry point, program header offset right behind this 52-byte header, section
        // header offset, and no flags.
        const std::pair<std::size_t, std::uint32_t> header32[] = {
            {20, 1}, {24, load}, {28, 0x34}, {32, c.shoff}, {36, 0}};
        for (auto [offset, value] : header32) EXPECT_EQ(be32(f, offset), value) << "header offset " << offset;

        // p_type, p_offset, p_vaddr, p_paddr, p_filesz, p_memsz, p_flags, p_align
        const std::uint32_t phdr[] = {1, 0x1000, load, load, c.image_size, c.image_size, 5, 0x1000};
        for (int i = 0; i < 8; i++) EXPECT_EQ(be32(f, 0x34 + 4 * i), phdr[i]) << "program header word " << i;

        // The program header ends at 0x34 + 32 = 0x54. ASSERT stops at the first wrong byte;
        // EXPECT could report nearly 4000 of them.
        for (std::size_t i = 0x54; i < 0x1000; i++) ASSERT_EQ(f[i], 0) << "page fill at " << i;
        EXPECT_TRUE(std::equal(raw.begin(), raw.end(), f.begin() + 0x1000));
        // Runs zero times for size 8 and three times for size 5, where the image ends at 0x1005
        // and .symtab starts at 0x1008.
        for (std::size_t i = 0x1000 + c.image_size; i < c.symtab; i++) EXPECT_EQ(f[i], 0) << "fill at " << i;

        // name, value, size, info, other, section index
        const std::uint32_t syms[6][6] = {
            {0, 0, 0, 0x00, 0, 0},
            {0, load, 0, 0x03, 0, 1},
            {1, load, 0, 0x10, 0, 1},
            {9, c.image_size, 0, 0x10, 0, 0xFFF1},
            {33, load, 0, 0x10, 0, 1},
            {58, load + c.image_size, 0, 0x10, 0, 1},
        };
        // Names are offsets into strtab below: "startup" at 1 takes 8 bytes with its zero, so the
        // next name is at 9, then 33 and 58. Info 0x03 is a local section symbol, 0x10 a global
        // one without type. Index 0xFFF1 marks an absolute value: the size symbol holds a byte
        // count, not an address.
        for (int i = 0; i < 6; i++) {
            const std::size_t o = c.symtab + 16 * i;
            const std::uint32_t got[6] = {be32(f, o), be32(f, o + 4), be32(f, o + 8), f[o + 12], f[o + 13],
                                          be16(f, o + 14)};
            for (int j = 0; j < 6; j++) EXPECT_EQ(got[j], syms[i][j]) << "symbol " << i << " field " << j;
        }

        // The length has to be given: built from the bare literal, the string would stop at its
        // leading zero byte and be empty.
        const std::string strtab("\0startup\0_binary_loader_bin_size\0_binary_loader_bin_start\0"
                                 "_binary_loader_bin_end\0", 81);
        const std::string shstrtab("\0.symtab\0.strtab\0.shstrtab\0.text\0", 33);
        // Six symbols of 16 bytes make the 96; the two string tables follow without fill between
        // them.
        const std::uint32_t strtab_at = c.symtab + 96, shstrtab_at = strtab_at + 81;
        EXPECT_EQ(std::string(f.begin() + strtab_at, f.begin() + strtab_at + 81), strtab);
        EXPECT_EQ(std::string(f.begin() + shstrtab_at, f.begin() + shstrtab_at + 33), shstrtab);
        // 96 + 81 + 33 = 210 bytes after an aligned .symtab, so two zero bytes bring the section
        // headers to a multiple of 4.
        for (std::size_t i = shstrtab_at + 33; i < c.shoff; i++) EXPECT_EQ(f[i], 0) << "fill at " << i;
        EXPECT_EQ(c.shoff % 4, 0u);

        // name, type, flags, addr, offset, size, link, info, addralign, entsize
        const std::uint32_t shdrs[5][10] = {
            {0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
            {27, 1, 6, load, 0x1000, c.image_size, 0, 0, 1, 0},
            {1, 2, 0, 0, c.symtab, 96, 3, 2, 4, 16},
            {9, 3, 0, 0, strtab_at, 81, 0, 0, 1, 0},
            {17, 3, 0, 0, shstrtab_at, 33, 0, 0, 1, 0},
        };
        // For .symtab, link 3 is the index of its string table .strtab, and info 2 is the index of
        // its first global symbol, so the local ones must come first. Flags 6 on .text mean loaded
        // and executable.
        for (int i = 0; i < 5; i++)
            for (int j = 0; j < 10; j++)
                EXPECT_EQ(be32(f, c.shoff + 40 * i + 4 * j), shdrs[i][j]) << "section " << i << " word " << j;
    }
}

TEST(ImageWrapper, ReadsBackThroughTheElfReader) {
    // An odd size, 0x1235, puts three bytes of fill behind .text; contents() must return the image
    // without them.
    const Bytes raw = pattern(0x1235);
    const elf32::File elf(wrap_image(raw));
    EXPECT_EQ(elf.header().entry, load);
    // ASSERT, as the loop below indexes five sections.
    ASSERT_EQ(elf.sections().size(), 5u);
    const char* names[] = {"", ".text", ".symtab", ".strtab", ".shstrtab"};
    for (int i = 0; i < 5; i++) EXPECT_EQ(elf.sections()[i].name, names[i]);
    EXPECT_EQ(elf.contents(*elf.find_section(".text")), raw);
    ASSERT_EQ(elf.symbols().size(), 6u);
    EXPECT_EQ(elf.find_symbol("_binary_loader_bin_end")->value, load + 0x1235);
    EXPECT_EQ(elf.find_symbol("_binary_loader_bin_size")->shndx, elf32::SHN_ABS);
}

// Each case spoils one byte of a good file. Offset 32 is the top byte of the big-endian section
// header offset, so 0x7F moves it far past the end; offset 51 is the low byte of the name table's
// index, and 9 is beyond the five sections.
TEST(ImageElfReader, RefusesDamagedFiles) {
    const Bytes good = wrap_image(pattern(100));
    struct Case {
        const char* name;
        std::size_t offset;
        std::uint8_t value;
    } const cases[] = {
        {"magic", 1, 'X'},
        {"64-bit class", 4, 2},
        {"little-endian", 5, 1},
        {"section headers beyond the end", 32, 0x7F},
        {"section name table index", 51, 9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new copy for each case, so that one damaged byte does not add to the next.
        Bytes bad = good;
        bad[c.offset] = c.value;
        // Braces are needed: elf32::File(bad) as a statement would declare a variable called bad
        // instead of reading the bytes.
        EXPECT_THROW(elf32::File{bad}, elf32::Elf32Error);
    }
    // 40 bytes cut the file inside its 52-byte header.
    EXPECT_THROW(elf32::File(Bytes(good.begin(), good.begin() + 40)), elf32::Elf32Error);
}

class ImageReadelf : public ScratchTest {};

// binutils' reader, which knows nothing of this code, on a linked image.
TEST_F(ImageReadelf, SeesTheWrapperAsWritten) {
    const Bytes stream = pattern(1001);
    write_file(path("s.bin"), stream);
    ProgramResult r = run_tool({"--stream", path("s.bin"), "--as-is", "-o", path("i.elf"), "--raw", path("i.bin")});
    ASSERT_EQ(r.status, 0) << r.output;
    // The size of the linked image is taken from the raw file, so the expected lines below follow
    // the loader when its code grows.
    const std::uint32_t size = static_cast<std::uint32_t>(read_file(path("i.bin")).size());

    // -W keeps each table entry on one line, which the searches below rely on.
    r = run_program({KORVANE_MIPS_READELF, "-W", "-h", "-l", "-S", "-s", path("i.elf")});
    ASSERT_EQ(r.status, 0) << r.output;
    // The exit status alone may not show a complaint about the file, so the text is searched too.
    EXPECT_EQ(r.output.find("Warning"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("Error"), std::string::npos) << r.output;

    // readelf pads the same number differently: five digits in the program header, six in the
    // section table, eight for symbol values. A 32-bit value has at most eight digits, so 16 bytes
    // are enough.
    char size5[16], size6[16], end[16], tail[16];
    std::snprintf(size5, sizeof size5, "%05x", size);
    std::snprintf(size6, sizeof size6, "%06x", size);
    std::snprintf(end, sizeof end, "%08x", load + size);
    std::snprintf(tail, sizeof tail, "%08x", size);
    // Sizes are in hex: 000060 is the 96 bytes of symbols, 000051 and 000021 the 81 and 33 of
    // strings. The table rows after .text are split around the file offset, which depends on the
    // image's size.
    const std::string expected[] = {
        "Class:                             ELF32",
        "Data:                              2's complement, big endian",
        "Type:                              EXEC (Executable file)",
        "Machine:                           MIPS R3000",
        "Entry point address:               0x80060000",
        "Flags:                             0x0",
        "Number of program headers:         1",
        "Number of section headers:         5",
        "Section header string table index: 4",
        std::string("LOAD           0x001000 0x80060000 0x80060000 0x") + size5 + " 0x" + size5 + " R E 0x1000",
        std::string("[ 1] .text             PROGBITS        80060000 001000 ") + size6 + " 00  AX  0   0  1",
        "[ 2] .symtab           SYMTAB          00000000",
        " 000060 10      3   2  4",
        "[ 3] .strtab           STRTAB          00000000",
        " 000051 00      0   0  1",
        "[ 4] .shstrtab         STRTAB          00000000",
        " 000021 00      0   0  1",
        "Symbol table '.symtab' contains 6 entries:",
        "1: 80060000     0 SECTION LOCAL  DEFAULT    1",
        "2: 80060000     0 NOTYPE  GLOBAL DEFAULT    1 startup",
        std::string("3: ") + tail + "     0 NOTYPE  GLOBAL DEFAULT  ABS _binary_loader_bin_size",
        "4: 80060000     0 NOTYPE  GLOBAL DEFAULT    1 _binary_loader_bin_start",
        std::string("5: ") + end + "     0 NOTYPE  GLOBAL DEFAULT    1 _binary_loader_bin_end",
    };
    // Looks for each piece anywhere in the output; their order is not checked.
    for (const auto& line : expected) EXPECT_NE(r.output.find(line), std::string::npos) << line << "\n" << r.output;
}

}  // namespace
