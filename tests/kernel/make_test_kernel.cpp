// make-test-kernel [--packed] KERNEL.bin SIZE OUT.bin [PAYLOAD...]
//
// Fills the test kernel out to SIZE bytes with the payload files, in order
// (the last one cut where SIZE is reached), the way a real kernel image
// carries its root file system, and stores SIZE in the image's size word.
// Prints the image's checksum as the test kernel computes it.
//
// With --packed each payload file is followed by a packed copy of itself:
// the file cut in 16 KiB pieces, each compressed alone with liblzma's
// fastest preset.  Those stretches hardly compress again, as a compressed
// initramfs behind the kernel's code does not; the same liblzma gives the
// same bytes on every build.
#include <lzma.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

constexpr std::size_t packed_piece = 16 * 1024;

// `data` in pieces of packed_piece bytes, each a raw LZMA2 chunk of its own.
bool packed_copy(const std::vector<std::uint8_t>& data, std::vector<std::uint8_t>& out) {
    lzma_options_lzma options;
    if (lzma_lzma_preset(&options, 0)) {
        return false;
    }
    const lzma_filter filters[] = {{LZMA_FILTER_LZMA2, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
    // LZMA2 stores a piece that does not compress as it is, with a few
    // bytes of chunk headers: twice its size is room enough.
    std::vector<std::uint8_t> buffer(2 * packed_piece);
    for (std::size_t at = 0; at < data.size(); at += packed_piece) {
        const std::size_t length = std::min(packed_piece, data.size() - at);
        std::size_t written = 0;
        if (lzma_raw_buffer_encode(filters, nullptr, data.data() + at, length, buffer.data(), &written,
                                   buffer.size()) != LZMA_OK) {
            return false;
        }
        out.insert(out.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(written));
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    bool packed = argc > 1 && std::strcmp(argv[1], "--packed") == 0;
    if (packed) {
        argv++;
        argc--;
    }
    if (argc < 4) {
        std::fprintf(stderr, "usage: make-test-kernel [--packed] KERNEL.bin SIZE OUT.bin [PAYLOAD...]\n");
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
        if (packed && !packed_copy(std::vector<std::uint8_t>(payload), payload)) {
            std::fprintf(stderr, "make-test-kernel: %s: liblzma cannot pack it\n", argv[i]);
            return 1;
        }
        std::size_t take = std::min(payload.size(), size - image.size());
        image.insert(image.end(), payload.begin(), payload.begin() + static_cast<std::ptrdiff_t>(take));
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
