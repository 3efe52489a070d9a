// Whether a map belongs to the loaded image: the map's layout constants and
// texts against the image's size, entry and bytes.  A map from another
// build beside an image would make strict mode report false faults.
#pragma once

#include <optional>
#include <string>

#include "board/board.h"

namespace korvane {

// Why `map` does not describe the image loaded on `board`, or nothing when
// it does (or when it is not a loader's map: it has no LOADER_LINK_ADDR
// and LOADER_STREAM_END, so it carries no layout to check).
std::optional<std::string> map_mismatch(const SymbolMap& map, const Board& board);

}  // namespace korvane
