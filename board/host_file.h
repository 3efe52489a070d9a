// Files on the host: reading an input whole, and checking before a run
// that an output can be written.  Each problem is one line naming the file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace korvane {

// The bytes of a regular, readable, non-empty file; throws BoardError
// "PATH: reason" (errno's text, "Is a directory", "empty file").
std::vector<std::uint8_t> read_host_file(const std::string& path);

// Why `path` cannot be written (errno's text), checked without creating or
// truncating it, or nothing when it can.
std::optional<std::string> unwritable(const std::string& path);

}  // namespace korvane
