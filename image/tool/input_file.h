// Reading a whole input file, the one reader that korvane-image and the
// board's boot monitor both use.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The whole file at `path`, of at most `limit` bytes; a larger file is
// refused before it is read, with "N bytes; <limit_text> <limit>".  Throws
// FileError for a missing, unreadable, empty or too large file, or a folder.
std::vector<std::uint8_t> read_input(const std::string& path, std::uint64_t limit, const std::string& limit_text);
// The same without a limit on the size.
std::vector<std::uint8_t> read_input(const std::string& path);
