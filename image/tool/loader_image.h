// The loader image: loader.o linked with a stream (loader_link.cpp), and the
// raw image and map read back from the linked ELF (linked_loader.cpp).  Its
// users write it out through the ELF wrapper and the map's text form.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "image/tool/elf32.h"
#include "image/tool/elf_wrapper.h"
#include "image/tool/file_error.h"
#include "image/tool/loader_map.h"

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

// The bytes of code and texts in front of the stream, the same for every
// stream: found by linking the loader with a one-byte stream.  Throws
// FileError, also for missing loader files.
std::uint32_t loader_code_size(const LinkSetup& setup);

// The raw image and the map from a linked loader.  `name` is for messages.
LinkedLoader read_linked_loader(const elf32::File& elf, const std::vector<std::uint8_t>& stream,
                                const std::string& name);
