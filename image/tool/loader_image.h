// The loader image: linking loader.o with a stream, taking the raw image
// and the symbols out of the linked ELF, the ELF wrapper that the boot
// monitor loads, and the symbol map.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "image/tool/elf32.h"

// A failure that concerns one file: "FILE: problem".
class FileError : public std::runtime_error {
public:
    FileError(std::string file, const std::string& problem)
        : std::runtime_error(problem), file(std::move(file)) {}
    std::string file;
};

struct MapEntry {
    std::uint32_t address;
    std::uint32_t size;
    std::string kind;  // constant, routine, text or variable
    std::string name;
};

struct LinkedLoader {
    // The bytes from LOADER_LINK_ADDR up to LOADER_STREAM_END.
    std::vector<std::uint8_t> raw;
    std::uint32_t stream_start;
    std::uint32_t stream_end;
    // Constants, routines, texts, variables, in that order.
    std::vector<MapEntry> map;
};

// What the linker is run as, and where loader.o and loader.ld are.
struct LinkSetup {
    std::string linker;
    std::string loader_dir;
};

// Links loader.o with the stream in a fresh temporary directory and reads
// the result.  Throws FileError.
LinkedLoader link_loader(const LinkSetup& setup, const std::vector<std::uint8_t>& stream);

// The raw image and the map from a linked loader.  `name` is for messages.
LinkedLoader read_linked_loader(const elf32::File& elf, const std::vector<std::uint8_t>& stream,
                                const std::string& name);

// The ELF executable around a raw image: one PT_LOAD segment at
// KERNEL_LOAD_ADDR, entry `startup`, and its five sections.
std::vector<std::uint8_t> wrap_image(const std::vector<std::uint8_t>& raw);

// One line per symbol: "ADDRESS SIZE KIND NAME", hex without 0x.
std::string format_map(const std::vector<MapEntry>& map);
