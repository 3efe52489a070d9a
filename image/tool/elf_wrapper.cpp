// The ELF wrapper, field by field in file order, as the boot monitor reads it.
#include "image/tool/elf_wrapper.h"

#include <string>

#include "image/constants.h"
#include "image/tool/elf32.h"

namespace {

using namespace elf32;

constexpr std::uint32_t kernel_load_addr = KERNEL_LOAD_ADDR;
constexpr std::uint32_t page_size = 0x1000;

}  // namespace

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
