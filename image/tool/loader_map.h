// The loader's symbol map: the link-time constants, routines, texts and
// variables of a linked loader, and the map file's text form.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "image/tool/elf32.h"

struct MapEntry {
    std::uint32_t address;
    std::uint32_t size;
    std::string kind;  // constant, routine, text or variable
    std::string name;
};

// The map of a linked loader: constants, routines, texts, variables, in that
// order.  Throws FileError naming `name` when a symbol is missing.
std::vector<MapEntry> loader_map(const elf32::File& elf, const std::string& name);

// One line per symbol: "ADDRESS SIZE KIND NAME", hex without 0x.
std::string format_map(const std::vector<MapEntry>& map);
