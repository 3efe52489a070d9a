/*
 * Links a stream into the loader, boots the result on an emulated board and supplies the console
 * text a test compares against. One link yields the raw image, its ELF wrapper and the symbol map,
 * so addresses looked up in the map fit either way of loading. The console strings share one
 * banner and are compared whole, so each byte counts, line ends included.
 */
#include "tests/support/boot.h"

#include <gtest/gtest.h>

#include "image/constants.h"
#include "image/tool/kernel_stream.h"
#include "image/tool/loader_image.h"

namespace test_support {

std::uint32_t LoaderImage::at(const std::string& name) const {
    const korvane::Symbol* s = map.find(name);
    EXPECT_NE(s, nullptr) << "no symbol " << name << " in the map";
    // The failed expectation does not stop the test: the caller carries on with address 0.
    return s ? s->address : 0;
}

LoaderImage make_image(const Bytes& stream) {
    LinkedLoader linked = link_loader({KORVANE_MIPS_LD, KORVANE_LOADER_DIR}, stream);
    LoaderImage image;
    image.stream = stream;
    image.raw = linked.raw;
    image.elf = wrap_image(linked.raw);
    image.map = korvane::SymbolMap::parse(format_map(linked.map), "linked loader");
    return image;
}

Bytes compress(const Bytes& data, unsigned lc, unsigned lp, unsigned pb) {
    kernel_stream::Options options;
    options.lc = lc;
    options.lp = lp;
    options.pb = pb;
    return kernel_stream::compress(data, options);
}

Bytes sample_kernel(std::size_t size, std::uint32_t seed) {
    Bytes b(size);
    std::uint32_t x = seed * 2654435761u + 7;
    for (std::size_t i = 0; i < size; i++) {
        // Steps for every byte, used or not, so a byte depends only on seed and offset, and a
        // shorter sample is a prefix of a longer one.
        x = x * 1103515245u + 12345u;
        // Every third 64-byte block is noise, the others repeat their block number: bytes 0-63 and
        // 192-255 are noise, 64-127 are all 1.
        b[i] = (i / 64) % 3 == 0 ? static_cast<std::uint8_t>(x >> 24) : static_cast<std::uint8_t>(i / 64);
    }
    return b;
}

std::unique_ptr<korvane::Board> board_with(const LoaderImage& image,
                                           const korvane::BoardConfig& config,
                                           std::uint32_t raw_at) {
    auto board = std::make_unique<korvane::Board>(config);
    if (raw_at != 0) {
        board->load_raw(image.raw, raw_at);
    } else {
        board->load_elf(image.elf, "image.elf");
    }
    board->set_map(image.map);
    return board;
}

std::string banner_lines() {
    return "\n\r\n\rKorvane kernel loader for AR7XXX/AR9XXX\n\r"
           "LZMA format by Igor Pavlov, decoder by Korvane\n\r";
}

std::string success_console() {
    return banner_lines() + "Decompressing kernel... done!\n\rStarting kernel at 80060000...\n\r\n\r";
}

std::string bad_properties_console() {
    return banner_lines() + "Incorrect LZMA stream properties!\n\r\n\rSystem halted!\n\r";
}

std::string data_error_console() {
    return banner_lines() + "Decompressing kernel... failed, data error!\n\r\n\rSystem halted!\n\r";
}

}  // namespace test_support
