// A small reader for big-endian ELF32 files, as the MIPS cross linker writes
// them: the header, the section headers, section contents and the symbols.
//
// It checks every offset and size against the file before it uses one, and
// throws Elf32Error (with what was wrong) on a file it cannot read.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace elf32 {

// Field values this code needs, by their ELF names.
constexpr std::uint16_t ET_EXEC = 2;
constexpr std::uint16_t EM_MIPS = 8;
constexpr std::uint32_t PT_LOAD = 1;
constexpr std::uint32_t PF_X = 1, PF_W = 2, PF_R = 4;
constexpr std::uint32_t SHT_NULL = 0, SHT_PROGBITS = 1, SHT_SYMTAB = 2, SHT_STRTAB = 3,
                        SHT_NOBITS = 8;
constexpr std::uint32_t SHF_WRITE = 1, SHF_ALLOC = 2, SHF_EXECINSTR = 4;
constexpr std::uint16_t SHN_UNDEF = 0, SHN_ABS = 0xFFF1;
constexpr std::uint8_t STB_LOCAL = 0, STB_GLOBAL = 1;
constexpr std::uint8_t STT_NOTYPE = 0, STT_OBJECT = 1, STT_FUNC = 2, STT_SECTION = 3;
constexpr std::uint32_t EHDR_SIZE = 52, PHDR_SIZE = 32, SHDR_SIZE = 40, SYM_SIZE = 16;

class Elf32Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct Header {
    std::uint16_t type, machine;
    std::uint32_t version, entry, phoff, shoff, flags;
    std::uint16_t ehsize, phentsize, phnum, shentsize, shnum, shstrndx;
};

struct ProgramHeader {
    std::uint32_t type, offset, vaddr, paddr, filesz, memsz, flags, align;
};

struct Section {
    std::string name;
    std::uint32_t name_offset, type, flags, addr, offset, size, link, info, addralign, entsize;
};

struct Symbol {
    std::string name;
    std::uint32_t value, size;
    std::uint8_t info, other;
    std::uint16_t shndx;
    std::uint8_t bind() const { return info >> 4; }
    std::uint8_t type() const { return info & 0xF; }
};

// Big-endian field access, shared with the writer.
std::uint16_t get16(const std::vector<std::uint8_t>& bytes, std::size_t offset);
std::uint32_t get32(const std::vector<std::uint8_t>& bytes, std::size_t offset);
void put16(std::vector<std::uint8_t>& bytes, std::uint16_t value);
void put32(std::vector<std::uint8_t>& bytes, std::uint32_t value);

// The ELF header and the program header table alone: what a boot monitor
// reads to load an executable.  Section headers are not looked at.
struct Executable {
    Header header;
    std::vector<ProgramHeader> segments;
};
Executable read_executable(const std::vector<std::uint8_t>& bytes);

class File {
public:
    // Parses the header, program headers, section headers and the first
    // symbol table; the bytes are kept.
    explicit File(std::vector<std::uint8_t> bytes);

    const std::vector<std::uint8_t>& bytes() const { return bytes_; }
    const Header& header() const { return header_; }
    const std::vector<ProgramHeader>& segments() const { return segments_; }
    const std::vector<Section>& sections() const { return sections_; }
    const std::vector<Symbol>& symbols() const { return symbols_; }

    // The section's bytes in the file (empty for SHT_NOBITS).
    std::vector<std::uint8_t> contents(const Section& section) const;
    const Section* find_section(const std::string& name) const;
    // The first symbol of that name that is not undefined.
    std::optional<Symbol> find_symbol(const std::string& name) const;

private:
    std::vector<std::uint8_t> bytes_;
    Header header_{};
    std::vector<ProgramHeader> segments_;
    std::vector<Section> sections_;
    std::vector<Symbol> symbols_;

    void need(std::uint64_t offset, std::uint64_t size, const char* what) const;
    std::string string_at(const Section& table, std::uint32_t offset) const;
};

}  // namespace elf32
