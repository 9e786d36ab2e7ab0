// Where recovered files go: the category folder chosen by extension, the target path inside the
// user's folder (never replacing a file, never leaving the category folder), and the separator
// count the engines derive folder depths from.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "engine/target_path.h"
#include "platform/path.h"
#include "support/temp_dir.h"

namespace torvane {
namespace {

namespace fs = std::filesystem;

TEST(CategoryFolderTest, FirstListHoldingTheExtensionWins) {
    struct Case {
        std::string_view name;
        std::string_view folder;
    };
    const Case cases[] = {
        {"a.JPG", "photo"},      {"notes", "others"},   // no extension
        {"x.", "others"},        {"x.ra", "audio"},     // "*.ra", not inside the photos' "*.raf"
        {"x.mp", "others"},      {"main.c", "others"},  // not inside "*.bmp", "*.crw"
        {"x.db", "others"},                             // not inside "*.mdb"
        {"song.mp3", "audio"},   {"x.rm", "audio"},     // in the audio list before the video list
        {"clip.MP4", "video"},   {"x.m4v", "video"},      {"a.doc", "document"},
        {"x.et", "document"},    {"b.tar.gz", "archive"}, {"a.7z", "archive"},
        {"x.flac", "audio"},     {"x.WEBP", "photo"},     {"x.exe", "others"},
        {"x.jpg.exe", "others"},  // only the last extension counts
    };
    for (const Case& c : cases)
        EXPECT_EQ(CategoryFolder(c.name), c.folder) << c.name;
}

FoundFile FileNamed(std::string_view name) {
    FoundFile file;
    file.SetName(name);
    return file;
}

// The target a recovery run of its own would take for `file`.
fs::path RecoveryTargetPath(const fs::path& folder, const FoundFile& file) {
    TargetNamer namer;
    return ReserveRecoveryTarget(namer, folder, file).path;
}

TEST(RecoveryTargetPathTest, ExistingFilesAreNeverReplaced) {
    testing::TempDir out;
    const FoundFile photo = FileNamed("a.jpg");
    EXPECT_EQ(RecoveryTargetPath(out.path(), photo), out / "photo" / "a.jpg");
    fs::create_directories(out / "photo");
    std::ofstream(out / "photo" / "a.jpg") << "first";
    EXPECT_EQ(RecoveryTargetPath(out.path(), photo), out / "photo" / "a(1).jpg");
    std::ofstream(out / "photo" / "a(1).jpg") << "second";
    EXPECT_EQ(RecoveryTargetPath(out.path(), photo), out / "photo" / "a(2).jpg");
    // A trailing separator on the folder changes nothing.
    EXPECT_EQ(RecoveryTargetPath(out.path().string() + "/", FileNamed("song.mp3")),
              out / "audio" / "song.mp3");
}

// A stream's listed name "file:stream" is recovered without its ":", by the stream's own
// extension, and numbered like any other name when taken.
TEST(RecoveryTargetPathTest, StreamNamesLoseTheirColon) {
    testing::TempDir out;
    const struct {
        std::string_view listed;
        fs::path first;
        fs::path second;
    } cases[] = {
        {"carrier.txt:hidden.png", "photo/carrier.txt_hidden.png",
         "photo/carrier.txt_hidden(1).png"},
        {"notes.txt:tag", "others/notes.txt_tag", "others/notes(1).txt_tag"},
        {"a:b:c.mp3", "audio/a_b_c.mp3", "audio/a_b_c(1).mp3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.listed);
        const FoundFile stream = FileNamed(c.listed);
        const fs::path first = RecoveryTargetPath(out.path(), stream);
        EXPECT_EQ(first, out / c.first);
        std::ofstream(first) << "first";
        EXPECT_EQ(RecoveryTargetPath(out.path(), stream), out / c.second);
    }
}

TEST(RecoveryTargetPathTest, HostileNamesStayInTheCategoryFolder) {
    testing::TempDir out;
    fs::create_directories(out / "others");
    for (const std::string_view name :
         {"../x", "a/b", "..", ".", "", "../../../../etc/passwd", "/abs.exe", "x/../../y"}) {
        SCOPED_TRACE(name);
        const fs::path target = RecoveryTargetPath(out.path(), FileNamed(name));
        ASSERT_FALSE(target.empty());
        const fs::path folder = out / CategoryFolder(name);
        EXPECT_EQ(target.parent_path(), folder);
        EXPECT_TRUE(IsWithinFolder(folder, target));
        EXPECT_NE(target.filename(), "..");
        EXPECT_NE(target.filename(), ".");
        // The target can be created where it says.
        fs::create_directories(folder);
        EXPECT_TRUE(std::ofstream(target).good());
    }
}

TEST(RecoveryTargetPathTest, LongNamesAreCutToAFileNameKeepingTheExtension) {
    testing::TempDir out;
    // 259 bytes fit a found file's name but not a Linux file name.
    std::string name;
    for (size_t i = 0; i < 127; ++i)
        name += "\xC3\xA4";  // "ä", two bytes each
    name += ".jpeg";
    const FoundFile file = FileNamed(name);
    ASSERT_EQ(file.Name().size(), name.size());
    const fs::path target = RecoveryTargetPath(out.path(), file);
    const std::string fileName = target.filename().string();
    EXPECT_LE(fileName.size(), 255u);
    EXPECT_TRUE(fileName.ends_with("\xC3\xA4.jpeg")) << fileName;
    EXPECT_EQ(target.parent_path(), out / "photo");
    fs::create_directories(target.parent_path());
    std::ofstream(target) << "x";
    ASSERT_TRUE(fs::exists(target));
    const fs::path second = RecoveryTargetPath(out.path(), file);
    EXPECT_NE(second, target);
    EXPECT_LE(second.filename().string().size(), 255u);
}

TEST(RecoveryFolderSeparatorsTest, FolderDepthsComeOutTheSameWithOrWithoutATrailingSeparator) {
    for (const std::string_view folder : {"/out", "/out/", "/home/u/out", "/home/u/out/", "/"}) {
        SCOPED_TRACE(folder);
        const FoundFile folderRecord = FileNamed("DCIM");
        const fs::path target = RecoveryTargetPath(fs::path(folder), folderRecord);
        // Target = folder, category, name: two levels below the folder, whatever its spelling.
        EXPECT_EQ(CountSeparators(target.string()) - RecoveryFolderSeparators(fs::path(folder)), 2);
    }
    EXPECT_EQ(RecoveryFolderSeparators("/home/u/out"), 3);
    EXPECT_EQ(RecoveryFolderSeparators("/home/u/out/"), 3);
}

}  // namespace
}  // namespace torvane
