// The image's map file: the loader's routines, texts, constants and
// variables by name and address, as korvane-image writes it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "board/board_error.h"

namespace korvane {

// One line of a map file: "ADDRESS SIZE KIND NAME", hex without 0x.
struct Symbol {
    std::uint32_t address = 0, size = 0;
    std::string kind;  // routine, text, constant or variable
    std::string name;
};

class SymbolMap {
public:
    // Throws BoardError naming `origin` and the line for a malformed line.
    static SymbolMap parse(const std::string& text, const std::string& origin = "map");
    static SymbolMap read(const std::string& path);
    const Symbol* find(const std::string& name) const;
    // The routine whose [address, address + size) holds `address`.
    const Symbol* routine_at(std::uint32_t address) const;
    const std::vector<Symbol>& symbols() const { return symbols_; }
    const std::vector<Symbol>& routines() const { return routines_; }  // sorted by address

private:
    std::vector<Symbol> symbols_, routines_;
};

}  // namespace korvane
