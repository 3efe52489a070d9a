// make-test-kernel KERNEL.bin SIZE OUT.bin [PAYLOAD...]
//
// Fills the test kernel out to SIZE bytes with the payload files, in order
// (the last one cut where SIZE is reached), the way a real kernel image
// carries its root file system, and stores SIZE in the image's size word.
// Prints the image's checksum as the test kernel computes it.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/kernel/checksum.h"

namespace {

bool read_file(const char* path, std::vector<std::uint8_t>& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    out.assign(std::istreambuf_iterator<char>(in), {});
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: make-test-kernel KERNEL.bin SIZE OUT.bin [PAYLOAD...]\n");
        return 2;
    }
    std::vector<std::uint8_t> image;
    if (!read_file(argv[1], image) || image.size() < kernel_size_offset + 4) {
        std::fprintf(stderr, "make-test-kernel: %s: cannot read the test kernel\n", argv[1]);
        return 1;
    }
    char* end = nullptr;
    unsigned long size = std::strtoul(argv[2], &end, 0);
    if (*end != '\0' || size < image.size() || size > 0xFFFFFFFFul) {
        std::fprintf(stderr, "make-test-kernel: %s: not a size of at least %zu bytes\n", argv[2],
                     image.size());
        return 1;
    }
    for (int i = 4; i < argc && image.size() < size; i++) {
        std::vector<std::uint8_t> payload;
        if (!read_file(argv[i], payload)) {
            std::fprintf(stderr, "make-test-kernel: %s: cannot read\n", argv[i]);
            return 1;
        }
        std::size_t take = std::min(payload.size(), size - image.size());
        image.insert(image.end(), payload.begin(), payload.begin() + take);
    }
    if (image.size() != size) {
        std::fprintf(stderr, "make-test-kernel: payload too small for %lu bytes\n", size);
        return 1;
    }
    for (int b = 0; b < 4; b++) {
        image[kernel_size_offset + b] = static_cast<std::uint8_t>(size >> (24 - 8 * b));
    }
    std::ofstream out(argv[3], std::ios::binary);
    out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    if (!out.flush()) {
        std::fprintf(stderr, "make-test-kernel: %s: cannot write\n", argv[3]);
        return 1;
    }
    std::printf("%08x\n", kernel_checksum(image.data(), static_cast<std::uint32_t>(image.size())));
    return 0;
}
