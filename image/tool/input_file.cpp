// Reading a whole input file, refusing folders, empty files and files over a
// limit (before they are read, where their size is known).
#include "image/tool/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "image/tool/file_error.h"
#include "image/tool/group_digits.h"

namespace {

// Closes the file however the reading ends.
struct FileDescriptor {
    int fd;
    ~FileDescriptor() {
        if (fd >= 0) close(fd);
    }
};

}  // namespace

std::vector<std::uint8_t> read_input(const std::string& path, std::uint64_t limit, const std::string& limit_text) {
    auto too_large = [&](std::uint64_t size, const char* exact) {
        throw FileError(path, group_digits(size) + exact + " bytes; " + limit_text + " " + group_digits(limit));
    };
    const FileDescriptor file{open(path.c_str(), O_RDONLY)};
    if (file.fd < 0) throw FileError(path, std::strerror(errno));
    struct stat st;
    if (fstat(file.fd, &st) != 0) throw FileError(path, std::strerror(errno));
    if (S_ISDIR(st.st_mode)) throw FileError(path, std::strerror(EISDIR));
    if (S_ISREG(st.st_mode) && static_cast<std::uint64_t>(st.st_size) > limit) too_large(st.st_size, "");
    std::vector<std::uint8_t> data;
    std::uint8_t buffer[1 << 16];
    for (;;) {
        ssize_t n = read(file.fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw FileError(path, std::strerror(errno));
        if (n == 0) break;
        data.insert(data.end(), buffer, buffer + n);
        if (data.size() > limit) too_large(data.size(), " or more");
    }
    if (data.empty()) throw FileError(path, "empty file");
    return data;
}

std::vector<std::uint8_t> read_input(const std::string& path) {
    return read_input(path, UINT64_MAX, "");
}
