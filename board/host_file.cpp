// Reading host input files (through the image tool's reader) and checking
// output paths.
#include "board/host_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "board/board_error.h"
#include "image/tool/file_error.h"
#include "image/tool/input_file.h"

namespace korvane {

// Reads input files whole and predicts whether an output path can be written. Reader errors are
// rethrown as BoardError, so callers handle one type, while unwritable() returns the system's
// reason, or nothing if no obstacle is found, and does not create the file.
std::vector<std::uint8_t> read_host_file(const std::string& path) {
    try {
        return read_input(path);
    } catch (const FileError& e) {
        throw BoardError(e.file + ": " + e.what());
    }
}

std::optional<std::string> unwritable(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        // Tested before access(), which can succeed on a directory.
        if (S_ISDIR(st.st_mode)) return std::strerror(EISDIR);
        if (::access(path.c_str(), W_OK) != 0) return std::strerror(errno);
        return std::nullopt;
    }
    if (errno != ENOENT) return std::strerror(errno);
    // "logs/out.json" gives "logs" and "out.json" gives "."; "/out.json" gives an empty string,
    // which the next line makes the root.
    std::string folder = path.find('/') == std::string::npos ? "." : path.substr(0, path.find_last_of('/'));
    if (folder.empty()) folder = "/";
    if (::stat(folder.c_str(), &st) != 0) return std::strerror(errno);
    if (!S_ISDIR(st.st_mode)) return std::strerror(ENOTDIR);
    // Creating a file needs both write and search permission on its folder.
    if (::access(folder.c_str(), W_OK | X_OK) != 0) return std::strerror(errno);
    return std::nullopt;
}

}  // namespace korvane
