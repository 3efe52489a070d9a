// The loader's symbol map, taken from the linked ELF, and its text form.
#include <cxxabi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "image/constants.h"
#include "image/tool/file_error.h"
#include "image/tool/loader_map.h"

namespace {

using namespace elf32;

// A routine as people and the board's --stop-at name it: C++ names
// demangled, without their parameter lists or the anonymous namespace, so
// that the map has one word per name.
std::string routine_name(const std::string& symbol) {
    int status = 0;
    char* demangled = abi::__cxa_demangle(symbol.c_str(), nullptr, nullptr, &status);
    // A symbol that is not a mangled C++ name, such as a C or assembly routine, gives a non-zero
    // status and keeps its name as it is.
    if (status != 0 || demangled == nullptr) {
        std::free(demangled);
        return symbol;
    }
    std::string name(demangled);
    // __cxa_demangle allocates its result with malloc, so it is released with free once copied.
    std::free(demangled);
    const std::string anonymous = "(anonymous namespace)::";
    // This has to come before the cut at the first '(', which would otherwise hit the namespace's
    // own parenthesis and leave nothing. "(anonymous namespace)::decode(unsigned int)" becomes
    // "decode(unsigned int)" here and "decode" below.
    for (std::size_t at; (at = name.find(anonymous)) != std::string::npos;) name.erase(at, anonymous.size());
    std::size_t parameters = name.find('(');
    if (parameters != std::string::npos) name.erase(parameters);
    name.erase(std::remove(name.begin(), name.end(), ' '), name.end());
    return name.empty() ? symbol : name;
}

}  // namespace

std::vector<MapEntry> loader_map(const File& elf, const std::string& name) {
    // Looks up a symbol that the map cannot do without; a missing one ends the whole map with an
    // error instead of leaving a gap.
    auto symbol = [&](const std::string& sym) {
        auto s = elf.find_symbol(sym);
        if (!s) throw FileError(name, "no symbol " + sym);
        return s->value;
    };
    std::vector<MapEntry> map;

    // The link-time constants: the fixed ones from the build constants,
    // the others as the linker placed them.
    const std::pair<const char*, std::uint32_t> constants[] = {
        {"KERNEL_LOAD_ADDR", KERNEL_LOAD_ADDR},
        {"LOADER_LINK_ADDR", LOADER_LINK_ADDR},
        {"LOADER_STREAM_START", symbol("LOADER_STREAM_START")},
        {"LOADER_STREAM_END", symbol("LOADER_STREAM_END")},
        {"LOADER_VARS_START", symbol("LOADER_VARS_START")},
        {"LOADER_VARS_END", symbol("LOADER_VARS_END")},
        {"LOADER_STACK_SIZE", LOADER_STACK_SIZE},
        {"LOADER_STACK_TOP", symbol("LOADER_STACK_TOP")},
        {"LOADER_WORKSPACE_ADDR", symbol("LOADER_WORKSPACE_ADDR")},
        {"CACHE_LINE_SIZE", CACHE_LINE_SIZE},
    };
    // Constants have size 0 and keep the order of the table; they are not sorted by address.
    for (const auto& [n, v] : constants) map.push_back({v, 0, "constant", n});

    const Section* texts = elf.find_section(".texts");
    const std::uint32_t texts_start = symbol("loader_texts"), texts_end = symbol("loader_texts_end");
    // loader_texts carries the size of the whole region and loader_texts_end has size 0, so the
    // single texts lie between the two.
    std::vector<MapEntry> routines, text_entries{{texts_start, texts_end - texts_start, "text", "loader_texts"},
                                                 {texts_end, 0, "text", "loader_texts_end"}};
    // The section's index is its distance from the start of the section list, to be compared with
    // each symbol's shndx. Without a .texts section the 0 is not used, because the test below
    // looks at `texts` first.
    const std::size_t texts_index = texts ? static_cast<std::size_t>(texts - elf.sections().data()) : 0;
    for (const auto& s : elf.symbols()) {
        // Undefined symbols have no address in this ELF, and nameless ones would leave a line
        // without a name.
        if (s.shndx == SHN_UNDEF || s.name.empty()) continue;
        // Functions are taken from every section, data objects from .texts alone. Symbols of other
        // types are left out.
        if (s.type() == STT_FUNC) routines.push_back({s.value, s.size, "routine", routine_name(s.name)});
        else if (s.type() == STT_OBJECT && texts && s.shndx == texts_index)
            text_entries.push_back({s.value, s.size, "text", s.name});
    }
    auto by_address = [](const MapEntry& a, const MapEntry& b) {
        // Two names at one address are ordered by name, so the map does not depend on the order of
        // the symbol table.
        return a.address != b.address ? a.address < b.address : a.name < b.name;
    };
    std::sort(routines.begin(), routines.end(), by_address);
    // The sort is stable so that loader_texts, put in first, stays ahead of a text that starts at
    // the same address.
    std::stable_sort(text_entries.begin(), text_entries.end(),
                     [](const MapEntry& a, const MapEntry& b) { return a.address < b.address; });
    map.insert(map.end(), routines.begin(), routines.end());
    map.insert(map.end(), text_entries.begin(), text_entries.end());

    // The eight loader variables, one word each, in their fixed order.
    const char* variables[] = {"stream_left", "stream_next", "lc",          "lp",
                               "pb",          "probs",       "kernel_size", "kernel_load_addr"};
    const std::uint32_t vars = symbol("LOADER_VARS_START");
    // These names come from the array, not from the ELF, so its order has to match the loader's
    // own layout. kernel_size, at index 6, gets LOADER_VARS_START + 24, and the block ends at +
    // 32.
    for (std::uint32_t i = 0; i < 8; i++) map.push_back({vars + 4 * i, 4, "variable", variables[i]});
    return map;
}

std::string format_map(const std::vector<MapEntry>& map) {
    std::string out;
    char line[160];
    for (const auto& e : map) {
        // Only the short leading fields pass through the fixed buffer; the name is appended as a
        // string, so a long one is not cut. An entry at 0x81800000 of size 0 gives "81800000 0
        // constant LOADER_LINK_ADDR".
        std::snprintf(line, sizeof line, "%08x %x %s ", e.address, e.size, e.kind.c_str());
        out += line + e.name + "\n";
    }
    return out;
}
