// The ELF32 reader and the big-endian field helpers that the writers share.
#include "image/tool/elf32.h"

namespace elf32 {

std::uint16_t get16(const std::vector<std::uint8_t>& b, std::size_t o) {
    return static_cast<std::uint16_t>(b.at(o) << 8 | b.at(o + 1));
}

std::uint32_t get32(const std::vector<std::uint8_t>& b, std::size_t o) {
    return std::uint32_t{b.at(o)} << 24 | std::uint32_t{b.at(o + 1)} << 16 |
           std::uint32_t{b.at(o + 2)} << 8 | b.at(o + 3);
}

void put16(std::vector<std::uint8_t>& b, std::uint16_t v) {
    b.push_back(static_cast<std::uint8_t>(v >> 8));
    b.push_back(static_cast<std::uint8_t>(v));
}

void put32(std::vector<std::uint8_t>& b, std::uint32_t v) {
    put16(b, static_cast<std::uint16_t>(v >> 16));
    put16(b, static_cast<std::uint16_t>(v));
}

void File::need(std::uint64_t offset, std::uint64_t size, const char* what) const {
    if (offset > bytes_.size() || size > bytes_.size() - offset)
        throw Elf32Error(std::string(what) + " lies beyond the end of the file");
}

std::string File::string_at(const Section& table, std::uint32_t offset) const {
    if (offset >= table.size) throw Elf32Error("a name lies outside its string table");
    std::string s;
    for (std::uint32_t i = table.offset + offset; i < table.offset + table.size; i++) {
        if (bytes_[i] == 0) return s;
        s.push_back(static_cast<char>(bytes_[i]));
    }
    throw Elf32Error("a name in " + table.name + " has no NUL byte");
}

Executable read_executable(const std::vector<std::uint8_t>& b) {
    if (b.size() < EHDR_SIZE || b[0] != 0x7F || b[1] != 'E' || b[2] != 'L' || b[3] != 'F')
        throw Elf32Error(b.size() < EHDR_SIZE ? "not an ELF file (shorter than the 52-byte ELF header)"
                                              : "not an ELF file");
    if (b[4] != 1) throw Elf32Error("not a 32-bit ELF file (class " + std::to_string(b[4]) + ")");
    if (b[5] != 2) throw Elf32Error("not a big-endian ELF file (data encoding " + std::to_string(b[5]) + ")");

    Executable e{};
    Header& h = e.header;
    h.type = get16(b, 16);
    h.machine = get16(b, 18);
    h.version = get32(b, 20);
    h.entry = get32(b, 24);
    h.phoff = get32(b, 28);
    h.shoff = get32(b, 32);
    h.flags = get32(b, 36);
    h.ehsize = get16(b, 40);
    h.phentsize = get16(b, 42);
    h.phnum = get16(b, 44);
    h.shentsize = get16(b, 46);
    h.shnum = get16(b, 48);
    h.shstrndx = get16(b, 50);

    if (h.phnum != 0) {
        if (h.phentsize != PHDR_SIZE) throw Elf32Error("program header entries are not 32 bytes");
        if (h.phoff > b.size() || std::uint64_t{h.phnum} * PHDR_SIZE > b.size() - h.phoff)
            throw Elf32Error("the program header table lies beyond the end of the file");
        for (std::uint32_t i = 0; i < h.phnum; i++) {
            std::size_t o = h.phoff + i * PHDR_SIZE;
            e.segments.push_back({get32(b, o), get32(b, o + 4), get32(b, o + 8), get32(b, o + 12),
                                  get32(b, o + 16), get32(b, o + 20), get32(b, o + 24),
                                  get32(b, o + 28)});
        }
    }
    return e;
}

File::File(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {
    const auto& b = bytes_;
    Executable executable = read_executable(b);
    header_ = executable.header;
    segments_ = std::move(executable.segments);
    const Header& h = header_;

    if (h.shnum == 0) return;
    if (h.shentsize != SHDR_SIZE) throw Elf32Error("section header entries are not 40 bytes");
    need(h.shoff, std::uint64_t{h.shnum} * SHDR_SIZE, "the section header table");
    for (std::uint32_t i = 0; i < h.shnum; i++) {
        std::size_t o = h.shoff + i * SHDR_SIZE;
        Section s{{},
                  get32(b, o),      get32(b, o + 4),  get32(b, o + 8),  get32(b, o + 12),
                  get32(b, o + 16), get32(b, o + 20), get32(b, o + 24), get32(b, o + 28),
                  get32(b, o + 32), get32(b, o + 36)};
        if (s.type != SHT_NOBITS && s.type != SHT_NULL) need(s.offset, s.size, "a section");
        sections_.push_back(s);
    }
    if (h.shstrndx >= sections_.size()) throw Elf32Error("no section name table");
    const Section names = sections_[h.shstrndx];
    for (auto& s : sections_) s.name = string_at(names, s.name_offset);

    for (const auto& table : sections_) {
        if (table.type != SHT_SYMTAB) continue;
        if (table.entsize != SYM_SIZE) throw Elf32Error("symbol entries are not 16 bytes");
        if (table.link >= sections_.size()) throw Elf32Error("the symbol table has no string table");
        const Section strings = sections_[table.link];
        for (std::uint32_t o = table.offset; o + SYM_SIZE <= table.offset + table.size; o += SYM_SIZE) {
            Symbol sym{{}, get32(b, o + 4), get32(b, o + 8), b[o + 12], b[o + 13], get16(b, o + 14)};
            sym.name = string_at(strings, get32(b, o));
            symbols_.push_back(sym);
        }
        break;
    }
}

std::vector<std::uint8_t> File::contents(const Section& s) const {
    if (s.type == SHT_NOBITS || s.type == SHT_NULL) return {};
    return {bytes_.begin() + s.offset, bytes_.begin() + s.offset + s.size};
}

const Section* File::find_section(const std::string& name) const {
    for (const auto& s : sections_)
        if (s.name == name) return &s;
    return nullptr;
}

std::optional<Symbol> File::find_symbol(const std::string& name) const {
    for (const auto& s : symbols_)
        if (s.name == name && s.shndx != SHN_UNDEF) return s;
    return std::nullopt;
}

}  // namespace elf32
