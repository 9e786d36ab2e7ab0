// Path helpers: separator counts for folder depths, and names from disks made safe.
#include <gtest/gtest.h>

#include "platform/path.h"

namespace torvane {
namespace {

// Checks the path helpers on plain text, without touching a disk. SafeComponentName turns a raw
// name into a single component, and IsWithinFolder then confirms that joining it to a folder stays
// inside. The separator count accepts both slash kinds.
TEST(Paths, SeparatorsAreCountedOverAllButTheLastCharacter) {
    struct Case {
        std::string_view path;
        int expected;
    };
    for (const Case& c : {Case{"", 0}, Case{"/", 0}, Case{"/home", 1}, Case{"/home/", 1},
                          Case{"/home/u/out", 3}, Case{"C:\\Out\\", 1}, Case{"C:\\a/b\\c", 3}}) {
        EXPECT_EQ(CountSeparators(c.path), c.expected) << c.path;
    }
}

TEST(Paths, NamesFromDisksCannotLeaveTheirFolder) {
    struct Case {
        // A view with an explicit length can hold the zero byte in "a\0b"; a plain literal would
        // end there.
        std::string_view name;
        std::string_view expected;
    };
    for (const Case& c :
         {Case{"photo.jpg", "photo.jpg"}, Case{"../../etc/passwd", ".._.._etc_passwd"},
          Case{".", "_."}, Case{"..", "_.."}, Case{"", "_"},
          Case{std::string_view("a\0b", 3), "a_b"}, Case{"a\\b", "a\\b"}, Case{"...", "..."}}) {
        const std::string safe = SafeComponentName(c.name);
        EXPECT_EQ(safe, c.expected);
        EXPECT_TRUE(IsWithinFolder("/out", std::filesystem::path("/out") / safe)) << safe;
    }
}

TEST(Paths, ExtensionsAndContainment) {
    EXPECT_EQ(LowerExtension("IMG_0001.JPG"), ".jpg");
    EXPECT_EQ(LowerExtension("archive.tar.GZ"), ".gz");
    EXPECT_EQ(LowerExtension("README"), "");
    EXPECT_EQ(LowerExtension("dir.d/file"), "");
    EXPECT_TRUE(IsWithinFolder("/out", "/out"));
    EXPECT_TRUE(IsWithinFolder("/out/", "/out/photo/a.jpg"));
    // The ".." is resolved before comparing, giving "/etc".
    EXPECT_FALSE(IsWithinFolder("/out", "/out/../etc"));
    // A shared text prefix is not enough; the match must end at a component border.
    EXPECT_FALSE(IsWithinFolder("/out", "/outside"));
    EXPECT_FALSE(IsWithinFolder("/out", "relative/a"));
}

}  // namespace
}  // namespace torvane
