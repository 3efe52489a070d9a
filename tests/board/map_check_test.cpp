// Whether a map belongs to the loaded image: the loader's layout constants
// and texts against the image, shown with programs/strict.elf (0x620 bytes:
// a stream that ends at 0x61d, padded to the word).
#include <gtest/gtest.h>

#include "board/map_check.h"

namespace korvane {
namespace {

// Loads one program, plants a short text in it and asks map_mismatch whether various maps describe
// that image. The result is empty when nothing contradicts the map and otherwise holds a reason,
// of which each case names a part. Map addresses count from the link address 0x81800000 while the
// image sits at 0x80060000, so the check compares equal offsets from the two bases.
const std::string programs = BOARD_TEST_PROGRAMS;

TEST(MapCheck, LayoutAndTextsAgainstTheImage) {
    // Shared by the loader cases, which add the stream end and sometimes a routine or text. The
    // stream end minus the link address, rounded up to a word, has to equal the image size: 0x61d
    // becomes 0x620, or 1568 bytes, while 0x624 is 1572 and does not match.
    const std::string layout =
        "81800000 0 constant LOADER_LINK_ADDR\n81800600 0 constant LOADER_STREAM_START\n";
    struct Case {
        const char* name;
        std::string map;
        const char* mismatch;  // a part of the reason, or nullptr when the map belongs
    } const cases[] = {
        {"stream end at the image's end, padded", layout + "8180061d 0 constant LOADER_STREAM_END\n", nullptr},
        {"stream end at the image's end", layout + "81800620 0 constant LOADER_STREAM_END\n", nullptr},
        {"not a loader's map", "80060000 80 routine entry\n", nullptr},
        {"text ending in its NUL",
         layout + "81800620 0 constant LOADER_STREAM_END\n81800100 4 text greeting\n", nullptr},
        {"a longer stream", layout + "81800624 0 constant LOADER_STREAM_END\n",
         "1572 bytes from the link address, but the image holds 1568 bytes"},
        {"a shorter stream", layout + "81800618 0 constant LOADER_STREAM_END\n", "the image holds 1568"},
        {"stream end below the link", layout + "81000000 0 constant LOADER_STREAM_END\n", "lies below"},
        {"startup elsewhere",
         layout + "81800620 0 constant LOADER_STREAM_END\n81800040 e0 routine startup\n",
         "its startup would be entered at 80060040, but the image's entry is 80060000"},
        {"text without its NUL",
         layout + "81800620 0 constant LOADER_STREAM_END\n81800100 5 text greeting\n",
         "its text greeting does not end in a NUL byte at 81800104"},
        {"text beyond the image",
         layout + "81800620 0 constant LOADER_STREAM_END\n81800700 5 text late\n", "lies beyond the image's end"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Board board;
        board.load_elf(programs + "/strict.elf");
        // These bytes are what the map calls 81800100. With size 4 the text's last byte is the NUL
        // at 81800103; with size 5 it is the 'e' at 81800104, which is refused.
        board.write(0x80060100, {'a', 'b', 'c', 0, 'e'});
        auto why = map_mismatch(SymbolMap::parse(c.map), board);
        if (!c.mismatch) {
            EXPECT_FALSE(why) << *why;
        } else {
            ASSERT_TRUE(why);
            EXPECT_NE(why->find(c.mismatch), std::string::npos) << *why;
        }
    }
    Board empty;
    // A board without an image gives no reason, and the missing stream end in this map is not
    // complained about either.
    EXPECT_FALSE(map_mismatch(SymbolMap::parse(layout), empty)) << "no image: nothing to check against";
}

}  // namespace
}  // namespace korvane
