#include "image/tool/loader_image.h"

#include <cxxabi.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "image/constants.h"
#include "image/tool/process.h"

namespace {

// A routine as people and the board's --stop-at name it: C++ names
// demangled, without their parameter lists or the anonymous namespace, so
// that the map has one word per name.
std::string routine_name(const std::string& symbol) {
    int status = 0;
    char* demangled = abi::__cxa_demangle(symbol.c_str(), nullptr, nullptr, &status);
    if (status != 0 || demangled == nullptr) {
        std::free(demangled);
        return symbol;
    }
    std::string name(demangled);
    std::free(demangled);
    const std::string anonymous = "(anonymous namespace)::";
    for (std::size_t at; (at = name.find(anonymous)) != std::string::npos;) name.erase(at, anonymous.size());
    std::size_t parameters = name.find('(');
    if (parameters != std::string::npos) name.erase(parameters);
    name.erase(std::remove(name.begin(), name.end(), ' '), name.end());
    return name.empty() ? symbol : name;
}


using namespace elf32;

constexpr std::uint32_t kernel_load_addr = KERNEL_LOAD_ADDR;
constexpr std::uint32_t loader_link_addr = LOADER_LINK_ADDR;
constexpr std::uint32_t page_size = 0x1000;

std::string hex(std::uint32_t value) {
    char s[16];
    std::snprintf(s, sizeof s, "0x%08X", value);
    return s;
}

// A directory of its own under TMPDIR, removed with what is in it.
class TempDir {
public:
    TempDir() {
        const char* base = std::getenv("TMPDIR");
        std::string templ = std::string(base && *base ? base : "/tmp") + "/korvane-image.XXXXXX";
        std::vector<char> name(templ.begin(), templ.end());
        name.push_back('\0');
        if (!mkdtemp(name.data())) throw FileError(templ, std::string("mkdtemp: ") + std::strerror(errno));
        path = name.data();
    }
    ~TempDir() {
        for (const char* f : {"korvane-stream.bin", "loader.elf"}) unlink((path + "/" + f).c_str());
        rmdir(path.c_str());
    }
    std::string path;
};

std::vector<std::uint8_t> read_whole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw FileError(path, "cannot read it");
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void need_file(const std::string& path) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        throw FileError(path, "missing: build the loader (the target build) or give --loader-dir");
}

}  // namespace

LinkedLoader link_loader(const LinkSetup& setup, const std::vector<std::uint8_t>& stream) {
    const std::string object = setup.loader_dir + "/loader.o";
    const std::string script = setup.loader_dir + "/loader.ld";
    need_file(object);
    need_file(script);

    TempDir tmp;
    const std::string stream_file = tmp.path + "/korvane-stream.bin";
    const std::string output = tmp.path + "/loader.elf";
    {
        std::ofstream out(stream_file, std::ios::binary);
        out.write(reinterpret_cast<const char*>(stream.data()), static_cast<std::streamsize>(stream.size()));
        if (!out.flush()) throw FileError(stream_file, "cannot write it");
    }
    // The stream goes in as a binary input: its .data lands in .stream.
    const ProgramResult r = run_program({setup.linker, "-EB", "-static", "--build-id=none",
                                         "--gc-sections", "-T", script, "-o", output, object,
                                         "-b", "binary", stream_file, "-b", "elf32-tradbigmips"});
    if (r.status != 0) {
        std::string text = r.output;
        while (!text.empty() && text.back() == '\n') text.pop_back();
        throw FileError(object, "linking failed: " + (text.empty() ? "no message" : text));
    }
    try {
        return read_linked_loader(File(read_whole(output)), stream, output);
    } catch (const Elf32Error& e) {
        throw FileError(output, e.what());
    }
}

LinkedLoader read_linked_loader(const File& elf, const std::vector<std::uint8_t>& stream,
                                const std::string& name) {
    auto symbol = [&](const std::string& sym) {
        auto s = elf.find_symbol(sym);
        if (!s) throw FileError(name, "no symbol " + sym);
        return s->value;
    };

    LinkedLoader out;
    out.stream_start = symbol("LOADER_STREAM_START");
    out.stream_end = symbol("LOADER_STREAM_END");
    if (symbol("startup") != loader_link_addr)
        throw FileError(name, "startup lies at " + hex(symbol("startup")) + ", not at " + hex(loader_link_addr));

    // The allocated sections, in address order, must tile the image from
    // the link address to the stream's end without a gap.
    std::vector<Section> parts;
    for (const auto& s : elf.sections())
        if ((s.flags & SHF_ALLOC) && s.size != 0) parts.push_back(s);
    std::sort(parts.begin(), parts.end(), [](const Section& a, const Section& b) { return a.addr < b.addr; });
    std::uint32_t next = loader_link_addr;
    for (const auto& s : parts) {
        if (s.addr != next)
            throw FileError(name, "section " + s.name + " starts at " + hex(s.addr) + ", not at " + hex(next) +
                                      ": the image is not contiguous");
        if (s.type == SHT_NOBITS) throw FileError(name, "section " + s.name + " has no bytes in the file");
        const auto bytes = elf.contents(s);
        out.raw.insert(out.raw.end(), bytes.begin(), bytes.end());
        next = s.addr + s.size;
    }
    if (next != out.stream_end)
        throw FileError(name, "the image ends at " + hex(next) + ", not at LOADER_STREAM_END " + hex(out.stream_end));
    if (out.stream_end - out.stream_start != stream.size() ||
        !std::equal(stream.begin(), stream.end(), out.raw.begin() + (out.stream_start - loader_link_addr)))
        throw FileError(name, "the bytes from LOADER_STREAM_START on are not the stream");

    // The link-time constants: the fixed ones from the build constants,
    // the others as the linker placed them.
    const std::pair<const char*, std::uint32_t> constants[] = {
        {"KERNEL_LOAD_ADDR", KERNEL_LOAD_ADDR},
        {"LOADER_LINK_ADDR", LOADER_LINK_ADDR},
        {"LOADER_STREAM_START", out.stream_start},
        {"LOADER_STREAM_END", out.stream_end},
        {"LOADER_VARS_START", symbol("LOADER_VARS_START")},
        {"LOADER_VARS_END", symbol("LOADER_VARS_END")},
        {"LOADER_STACK_SIZE", LOADER_STACK_SIZE},
        {"LOADER_STACK_TOP", symbol("LOADER_STACK_TOP")},
        {"LOADER_WORKSPACE_ADDR", symbol("LOADER_WORKSPACE_ADDR")},
        {"CACHE_LINE_SIZE", CACHE_LINE_SIZE},
    };
    for (const auto& [n, v] : constants) out.map.push_back({v, 0, "constant", n});

    const Section* texts = elf.find_section(".texts");
    const std::uint32_t texts_start = symbol("loader_texts"), texts_end = symbol("loader_texts_end");
    std::vector<MapEntry> routines, text_entries{{texts_start, texts_end - texts_start, "text", "loader_texts"},
                                                 {texts_end, 0, "text", "loader_texts_end"}};
    const std::size_t texts_index = texts ? static_cast<std::size_t>(texts - elf.sections().data()) : 0;
    for (const auto& s : elf.symbols()) {
        if (s.shndx == SHN_UNDEF || s.name.empty()) continue;
        if (s.type() == STT_FUNC) routines.push_back({s.value, s.size, "routine", routine_name(s.name)});
        else if (s.type() == STT_OBJECT && texts && s.shndx == texts_index)
            text_entries.push_back({s.value, s.size, "text", s.name});
    }
    auto by_address = [](const MapEntry& a, const MapEntry& b) {
        return a.address != b.address ? a.address < b.address : a.name < b.name;
    };
    std::sort(routines.begin(), routines.end(), by_address);
    std::stable_sort(text_entries.begin(), text_entries.end(),
                     [](const MapEntry& a, const MapEntry& b) { return a.address < b.address; });
    out.map.insert(out.map.end(), routines.begin(), routines.end());
    out.map.insert(out.map.end(), text_entries.begin(), text_entries.end());

    // The eight loader variables, one word each, in their fixed order.
    const char* variables[] = {"stream_left", "stream_next", "lc",          "lp",
                               "pb",          "probs",       "kernel_size", "kernel_load_addr"};
    const std::uint32_t vars = symbol("LOADER_VARS_START");
    for (std::uint32_t i = 0; i < 8; i++) out.map.push_back({vars + 4 * i, 4, "variable", variables[i]});
    return out;
}

std::vector<std::uint8_t> wrap_image(const std::vector<std::uint8_t>& raw) {
    const std::uint32_t image_size = static_cast<std::uint32_t>(raw.size());
    const std::string strtab = std::string("\0startup\0_binary_loader_bin_size\0_binary_loader_bin_start\0"
                                           "_binary_loader_bin_end\0", 81);
    const std::string shstrtab = std::string("\0.symtab\0.strtab\0.shstrtab\0.text\0", 33);
    constexpr std::uint32_t symtab_size = 6 * SYM_SIZE;
    const std::uint32_t strtab_size = static_cast<std::uint32_t>(strtab.size());      // 81
    const std::uint32_t shstrtab_size = static_cast<std::uint32_t>(shstrtab.size());  // 33

    // File offsets: .text on the first page, .symtab at the first 4-byte
    // boundary behind it, the string tables directly behind, then the
    // section headers at the next 4-byte boundary.
    const std::uint32_t text_offset = page_size;
    const std::uint32_t symtab_offset = (text_offset + image_size + 3) & ~3u;
    const std::uint32_t strtab_offset = symtab_offset + symtab_size;
    const std::uint32_t shstrtab_offset = strtab_offset + strtab_size;
    const std::uint32_t shoff = (shstrtab_offset + shstrtab_size + 3) & ~3u;

    std::vector<std::uint8_t> f;
    auto u8 = [&](std::uint8_t v) { f.push_back(v); };
    auto u16 = [&](std::uint16_t v) { put16(f, v); };
    auto u32 = [&](std::uint32_t v) { put32(f, v); };
    auto zero_to = [&](std::uint32_t offset) { f.resize(offset, 0); };
    auto bytes = [&](const auto& b) { f.insert(f.end(), b.begin(), b.end()); };
    auto sym = [&](std::uint32_t name, std::uint32_t value, std::uint8_t info, std::uint16_t shndx) {
        u32(name); u32(value); u32(0) /* st_size */; u8(info); u8(0) /* st_other */; u16(shndx);
    };
    auto shdr = [&](std::uint32_t name, std::uint32_t type, std::uint32_t flags, std::uint32_t addr,
                    std::uint32_t offset, std::uint32_t size, std::uint32_t link, std::uint32_t info,
                    std::uint32_t align, std::uint32_t entsize) {
        for (std::uint32_t v : {name, type, flags, addr, offset, size, link, info, align, entsize}) u32(v);
    };
    constexpr std::uint8_t LOCAL_SECTION = STB_LOCAL << 4 | STT_SECTION;  // 0x03
    constexpr std::uint8_t GLOBAL_NOTYPE = STB_GLOBAL << 4 | STT_NOTYPE;  // 0x10

    // ELF header
    u8(0x7F); u8('E'); u8('L'); u8('F');     // magic
    u8(1);                                   // class: ELFCLASS32
    u8(2);                                   // data encoding: ELFDATA2MSB
    u8(1);                                   // identification version: EV_CURRENT
    u8(0);                                   // OS ABI: System V
    u8(0);                                   // ABI version
    zero_to(16);                             // identification fill
    u16(ET_EXEC);                            // e_type
    u16(EM_MIPS);                            // e_machine
    u32(1);                                  // e_version
    u32(kernel_load_addr);                   // e_entry: startup in the loaded copy
    u32(EHDR_SIZE);                          // e_phoff
    u32(shoff);                              // e_shoff
    u32(0);                                  // e_flags: none
    u16(EHDR_SIZE);                          // e_ehsize
    u16(PHDR_SIZE);                          // e_phentsize
    u16(1);                                  // e_phnum
    u16(SHDR_SIZE);                          // e_shentsize
    u16(5);                                  // e_shnum
    u16(4);                                  // e_shstrndx: .shstrtab
    // Program header: the raw image, loaded at the load address
    u32(PT_LOAD);                            // p_type
    u32(text_offset);                        // p_offset
    u32(kernel_load_addr);                   // p_vaddr
    u32(kernel_load_addr);                   // p_paddr
    u32(image_size);                         // p_filesz
    u32(image_size);                         // p_memsz: no zero-filled tail
    u32(PF_R | PF_X);                        // p_flags: 5
    u32(page_size);                          // p_align
    zero_to(text_offset);                    // fill to the first page boundary
    bytes(raw);                              // .text: the raw image
    zero_to(symtab_offset);                  // fill to a 4-byte boundary
    // .symtab: name value                          info           section
    sym(0,  0,                             0,             SHN_UNDEF);
    sym(0,  kernel_load_addr,              LOCAL_SECTION, 1);        // .text
    sym(1,  kernel_load_addr,              GLOBAL_NOTYPE, 1);        // startup
    sym(9,  image_size,                    GLOBAL_NOTYPE, SHN_ABS);  // _binary_loader_bin_size
    sym(33, kernel_load_addr,              GLOBAL_NOTYPE, 1);        // _binary_loader_bin_start
    sym(58, kernel_load_addr + image_size, GLOBAL_NOTYPE, 1);        // _binary_loader_bin_end
    bytes(strtab);                           // .strtab
    bytes(shstrtab);                         // .shstrtab
    zero_to(shoff);                          // fill to a 4-byte boundary
    // Section headers:
    //   name type          flags                      address           offset           size           link info align entsize
    shdr(0,  SHT_NULL,     0,                         0,                0,               0,             0,   0,   0,    0);
    shdr(27, SHT_PROGBITS, SHF_ALLOC | SHF_EXECINSTR, kernel_load_addr, text_offset,     image_size,    0,   0,   1,    0);         // .text
    shdr(1,  SHT_SYMTAB,   0,                         0,                symtab_offset,   symtab_size,   3,   2,   4,    SYM_SIZE);  // .symtab
    shdr(9,  SHT_STRTAB,   0,                         0,                strtab_offset,   strtab_size,   0,   0,   1,    0);         // .strtab
    shdr(17, SHT_STRTAB,   0,                         0,                shstrtab_offset, shstrtab_size, 0,   0,   1,    0);         // .shstrtab
    return f;
}

std::string format_map(const std::vector<MapEntry>& map) {
    std::string out;
    char line[160];
    for (const auto& e : map) {
        std::snprintf(line, sizeof line, "%08x %x %s ", e.address, e.size, e.kind.c_str());
        out += line + e.name + "\n";
    }
    return out;
}
