// The image's map file: one symbol a line, "ADDRESS SIZE KIND NAME", with
// ADDRESS and SIZE in hex without 0x and KIND one of routine, text, constant
// or variable.  Blank lines and lines starting with '#' are skipped.
#include "board/symbol_map.h"

#include <algorithm>
#include <sstream>

#include "board/host_file.h"

namespace korvane {

namespace {

// Turns a map file's text into symbols and answers lookups by name or address. parse checks each
// line, keeps every symbol in file order and routines a second time, sorted by address for
// routine_at's binary search. A malformed line throws, so no partly filled map is returned.
bool parse_hex(const std::string& text, std::uint32_t& value) {
    // Eight digits fill 32 bits; a ninth would shift the first one out unnoticed.
    if (text.empty() || text.size() > 8) return false;
    value = 0;
    for (char c : text) {
        int digit;
        if (c >= '0' && c <= '9') digit = c - '0';
        else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        else return false;
        value = value << 4 | static_cast<std::uint32_t>(digit);
    }
    return true;
}

}  // namespace

SymbolMap SymbolMap::parse(const std::string& text, const std::string& origin) {
    SymbolMap map;
    std::istringstream in(text);
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // A '#' counts only in the first column; after a blank it is parsed as a field.
        if (line.find_first_not_of(" \t") == std::string::npos || line[0] == '#') continue;
        auto fail = [&](const std::string& what) {
            throw BoardError(origin + ":" + std::to_string(number) + ": " + what + ": \"" + line + "\"");
        };
        std::istringstream fields(line);
        std::string address, size, kind, name, extra;
        // Reading a fifth field must fail, so a name cannot contain blanks.
        if (!(fields >> address >> size >> kind >> name) || (fields >> extra))
            fail("want four fields, ADDRESS SIZE KIND NAME");
        Symbol s;
        if (!parse_hex(address, s.address)) fail("ADDRESS is not a 32-bit hex number");
        if (!parse_hex(size, s.size)) fail("SIZE is not a 32-bit hex number");
        if (kind != "routine" && kind != "text" && kind != "constant" && kind != "variable")
            fail("KIND must be routine, text, constant or variable");
        s.kind = kind;
        s.name = name;
        map.symbols_.push_back(s);
        if (kind == "routine") map.routines_.push_back(s);
    }
    std::stable_sort(map.routines_.begin(), map.routines_.end(),
                     [](const Symbol& a, const Symbol& b) { return a.address < b.address; });
    return map;
}

SymbolMap SymbolMap::read(const std::string& path) {
    std::vector<std::uint8_t> bytes = read_host_file(path);
    return parse(std::string(bytes.begin(), bytes.end()), path);
}

const Symbol* SymbolMap::find(const std::string& name) const {
    // The first of several equal names wins. The pointer refers into this map's vector and must
    // not outlive it.
    for (const Symbol& s : symbols_)
        if (s.name == name) return &s;
    return nullptr;
}

const Symbol* SymbolMap::routine_at(std::uint32_t address) const {
    // Finds the first routine above the address, then steps back one. With routines at 0x100 (size
    // 0x20) and 0x140, 0x11C finds the first, while 0x130 falls in the gap and gives null.
    auto it = std::upper_bound(routines_.begin(), routines_.end(), address,
                               [](std::uint32_t a, const Symbol& s) { return a < s.address; });
    if (it == routines_.begin()) return nullptr;
    --it;
    // Subtracting avoids the overflow that address + size could have; a routine of size 0 never
    // matches.
    if (address - it->address < it->size) return &*it;
    return nullptr;
}

}  // namespace korvane
