// The installed tools: cmake --install into a prefix, the prefix moved
// elsewhere, then an image built and booted with what was installed.
#include "tool_runner.h"

namespace {

using namespace image_test;

class ImageInstall : public ScratchTest {};

TEST_F(ImageInstall, InstalledToolsWorkWhereverThePrefixGoes) {
    const std::string prefix = path("prefix with a space");
    ProgramResult r = run_program({KORVANE_CMAKE_COMMAND, "--install", KORVANE_BUILD_DIR, "--prefix", prefix});
    ASSERT_EQ(r.status, 0) << r.output;
    std::filesystem::create_directory(path("moved"));
    std::filesystem::rename(prefix, path("moved/elsewhere"));
    const std::string moved = std::filesystem::canonical(path("moved/elsewhere")).string();
    for (const char* f : {"bin/korvane-image", "bin/korvane-board", "lib/korvane/loader.o", "lib/korvane/loader.ld"})
        EXPECT_TRUE(std::filesystem::is_regular_file(moved + "/" + f)) << f;

    r = run_program({moved + "/bin/korvane-image", "--kernel", KORVANE_TEST_KERNEL, "-o", path("image.elf")});
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output.rfind(path("image.elf") + ": kernel ", 0), 0u) << r.output;
    r = run_program({moved + "/bin/korvane-board", path("image.elf")});
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("Starting kernel at 80060000..."), std::string::npos) << r.output;

    // Without the loader beside it the installed tool says where it looked:
    // in its own tree, not in the build tree it came from.
    std::filesystem::remove_all(moved + "/lib");
    r = run_program({moved + "/bin/korvane-image", "--kernel", KORVANE_TEST_KERNEL, "-o", path("again.elf")});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.output.rfind("korvane-image: " + moved + "/lib/korvane/loader.o: missing", 0), 0u) << r.output;
    EXPECT_FALSE(std::filesystem::exists(path("again.elf")));
}

}  // namespace
