// Reading a linked loader back: the raw image, checked against the layout
// rules, and its map.
#include <algorithm>
#include <cstdio>

#include "image/constants.h"
#include "image/tool/loader_image.h"

namespace {

using namespace elf32;

constexpr std::uint32_t loader_link_addr = LOADER_LINK_ADDR;

std::string hex(std::uint32_t value) {
    char s[16];
    std::snprintf(s, sizeof s, "0x%08X", value);
    return s;
}

}  // namespace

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

    out.map = loader_map(elf, name);
    return out;
}
