// Helpers of the image tool's tests: a scratch folder, files in it, running
// korvane-image, and reading its map back.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "image/tool/process.h"

namespace image_test {

using Bytes = std::vector<std::uint8_t>;

inline Bytes read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void write_file(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline std::uint32_t be32(const Bytes& b, std::size_t o) {
    return std::uint32_t{b.at(o)} << 24 | std::uint32_t{b.at(o + 1)} << 16 |
           std::uint32_t{b.at(o + 2)} << 8 | b.at(o + 3);
}

inline std::uint16_t be16(const Bytes& b, std::size_t o) {
    return static_cast<std::uint16_t>(b.at(o) << 8 | b.at(o + 1));
}

// Made-up bytes of a given length, different at every offset.
inline Bytes pattern(std::size_t length, std::uint32_t seed = 1) {
    Bytes b(length);
    std::uint32_t x = seed * 2654435761u + 1;
    for (auto& v : b) {
        x = x * 1103515245u + 12345u;
        v = static_cast<std::uint8_t>(x >> 16);
    }
    return b;
}

// A fresh folder for each test, removed afterwards.
class ScratchTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string templ = (std::filesystem::temp_directory_path() / "image-test.XXXXXX").string();
        ASSERT_NE(mkdtemp(templ.data()), nullptr);
        dir = templ;
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::string path(const std::string& name) const { return dir + "/" + name; }

    std::string dir;
};

// Runs korvane-image with the loader of this build.
inline ProgramResult run_tool(std::vector<std::string> args) {
    args.insert(args.begin(), {KORVANE_IMAGE_TOOL, "--loader-dir", KORVANE_LOADER_DIR});
    return run_program(args);
}

struct MapLine {
    std::uint32_t address, size;
    std::string kind;
};

// NAME -> line of a map file; fails the test on a malformed line.
inline std::map<std::string, MapLine> read_map(const std::string& path) {
    std::map<std::string, MapLine> map;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string address, size, kind, name, extra;
        fields >> address >> size >> kind >> name;
        EXPECT_FALSE(name.empty() || (fields >> extra)) << "map line: " << line;
        EXPECT_EQ(address.size(), 8u) << "map line: " << line;
        map[name] = {static_cast<std::uint32_t>(std::stoul(address, nullptr, 16)),
                     static_cast<std::uint32_t>(std::stoul(size, nullptr, 16)), kind};
    }
    return map;
}

}  // namespace image_test
