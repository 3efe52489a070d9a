// Output files written beside their targets and renamed into place together.
#include "image/tool/output_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "image/tool/file_error.h"

OutputFiles::~OutputFiles() {
    for (const auto& o : pending_) unlink(o.temp.c_str());
}

void OutputFiles::write(const std::string& path, const void* data, std::size_t size) {
    std::string templ = path + ".tmp.XXXXXX";
    std::vector<char> name(templ.begin(), templ.end());
    name.push_back('\0');
    int fd = mkstemp(name.data());
    if (fd < 0) throw FileError(path, std::string("cannot create a file beside it: ") + std::strerror(errno));
    pending_.push_back({name.data(), path});
    const auto* p = static_cast<const std::uint8_t*>(data);
    while (size > 0) {
        ssize_t n = ::write(fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            const int err = errno;
            close(fd);
            throw FileError(path, std::string("write: ") + std::strerror(err));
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
