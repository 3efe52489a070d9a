// Output files written beside their targets and renamed into place together.
#include "image/tool/output_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "image/tool/file_error.h"

namespace {

// A new file beside `path`; its name goes to `temp`.
int create_beside(const std::string& path, std::string& temp) {
    std::string templ = path + ".tmp.XXXXXX";
    std::vector<char> name(templ.begin(), templ.end());
    name.push_back('\0');
    const int fd = mkstemp(name.data());
    if (fd < 0) throw FileError(path, std::string("cannot create a file beside it: ") + std::strerror(errno));
    temp = name.data();
    return fd;
}

}  // namespace

OutputFiles::~OutputFiles() {
    for (const auto& o : pending_) unlink(o.temp.c_str());
}

void OutputFiles::check(const std::string& path) {
    // rename() cannot replace a folder: found now rather than after the
    // first outputs are in place.
    struct stat st;
    if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) throw FileError(path, "a directory, not a file");
    std::string temp;
    close(create_beside(path, temp));
    unlink(temp.c_str());
}

void OutputFiles::write(const std::string& path, const void* data, std::size_t size) {
    std::string temp;
    const int fd = create_beside(path, temp);
    pending_.push_back({temp, path});
    const auto* p = static_cast<const std::uint8_t*>(data);
    while (size > 0) {
        ssize_t n = ::write(fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            const int error = n < 0 ? errno : ENOSPC;
            close(fd);
            throw FileError(path, std::string("write: ") + std::strerror(error));
        }
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    fchmod(fd, 0644);
    if (close(fd) != 0) throw FileError(path, std::string("close: ") + std::strerror(errno));
}

void OutputFiles::commit() {
    for (const auto& o : pending_)
        if (rename(o.temp.c_str(), o.path.c_str()) != 0) throw FileError(o.path, std::strerror(errno));
    pending_.clear();
}
