// Checks a loader's map against the image it is meant for.
#include "board/map_check.h"

namespace korvane {

std::optional<std::string> map_mismatch(const SymbolMap& map, const Board& board) {
    const LoadedImage* image = board.image();
    const Symbol* link = map.find("LOADER_LINK_ADDR");
    const Symbol* stream_end = map.find("LOADER_STREAM_END");
    if (!image || !link || !stream_end) return std::nullopt;
    if (stream_end->address < link->address)
        return "its LOADER_STREAM_END " + hex32(stream_end->address) + " lies below its LOADER_LINK_ADDR " +
               hex32(link->address);
    // The image runs from the link address to the stream's end; a linker
    // may pad the segment to a whole word.
    std::uint32_t bytes = stream_end->address - link->address;
    std::uint32_t padded = (bytes + 3) & ~3u;
    if (image->size != bytes && image->size != padded)
        return "its stream ends at " + hex32(stream_end->address) + ", " + std::to_string(bytes) +
               " bytes from the link address, but the image holds " + std::to_string(image->size) + " bytes";
    if (const Symbol* startup = map.find("startup")) {
        std::uint32_t loaded = image->address + (startup->address - link->address);
        if (startup->address < link->address || image->entry != loaded)
            return "its startup would be entered at " + hex32(loaded) + ", but the image's entry is " +
                   hex32(image->entry);
    }
    // Every text ends in its NUL byte where the map says.
    for (const Symbol& s : map.symbols()) {
        if (s.kind != "text" || s.size == 0 || s.address < link->address) continue;
        std::uint32_t last = s.address + s.size - 1 - link->address;
        if (last >= image->size) return "its text " + s.name + " lies beyond the image's end";
        if (board.read(image->address + last, 1)[0] != 0)
            return "its text " + s.name + " does not end in a NUL byte at " + hex32(s.address + s.size - 1) +
                   " in the image";
    }
    return std::nullopt;
}

}  // namespace korvane
