// The registry of resumable deep scans and the numbered log folders, on real files.
#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/binary.h"
#include "platform/text.h"
#include "results/resume_entry.h"
#include "results/scan_log_registry.h"
#include "support/loop_device.h"
#include "support/temp_dir.h"

namespace torvane {
namespace {

using testing::TempDir;

void WriteBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

std::vector<uint8_t> ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

VolumeStateQuery Figure(uint64_t value) {
    return [value] { return value; };
}

class RegistryTest : public ::testing::Test {
  protected:
    std::filesystem::path Root() const { return temp / "ScanLog"; }
    // A log folder of the root with one file in it.
    std::string MakeLogFolder(uint64_t number) const {
        const std::filesystem::path folder = Root() / std::to_string(number);
        std::filesystem::create_directories(folder);
        std::ofstream(folder / "Pro_Fat_0_2024111 5") << "x";
        return folder.string() + "/";
    }

    TempDir temp;
};

TEST(ResumeEntryLayout, FieldsLandAtTheirOffsets) {
    ResumeEntry e;
    e.diskNumber = 3;
    e.reserved = 0;
    e.partitionStart = 2048;
    e.sectorCount = 0x1'0000'0001ULL;
    e.sweep = {10, 20, 30, 40, 50};
    e.volumeFreeBytes = 0xAABBCCDD'EEFF0011ULL;
    e.imageWriteTime = 77;
    e.imagePath = "/img/ü.img";
    e.logFolder = "/root/ScanLog/4/";
    std::array<uint8_t, kResumeEntrySize> bytes{};
    ASSERT_EQ(EncodeResumeEntry(e, bytes), 0);
    EXPECT_EQ(LoadLe32(bytes, 0), 3u);
    EXPECT_EQ(LoadLe64(bytes, 8), 2048u);
    EXPECT_EQ(LoadLe64(bytes, 16), 0x1'0000'0001ULL);
    EXPECT_EQ(LoadLe64(bytes, 24), 10u);
    EXPECT_EQ(LoadLe64(bytes, 56), 50u);
    EXPECT_EQ(LoadLe64(bytes, 64), 0xAABBCCDD'EEFF0011ULL);
    EXPECT_EQ(LoadLe64(bytes, 72), 77u);
    EXPECT_EQ(LoadLe16(bytes, 80), u'/');
    EXPECT_EQ(LoadLe16(bytes, 80 + 2 * 5), u'ü');
    EXPECT_EQ(LoadLe16(bytes, 600), u'/');
    EXPECT_EQ(LoadLe16(bytes, 600 + 2 * 16), 0u);

    const ResumeEntry back = DecodeResumeEntry(bytes);
    EXPECT_EQ(back.sweep, e.sweep);
    EXPECT_EQ(back.imagePath, e.imagePath);
    EXPECT_EQ(back.logFolder, e.logFolder);

    e.logFolder = "/" + std::string(kResumePathUnits - 1, 'a');
    EXPECT_EQ(EncodeResumeEntry(e, bytes), err::kFilenameTooLong);
    e.logFolder = "\xff";
    EXPECT_EQ(EncodeResumeEntry(e, bytes), err::kInvalidName);
}

TEST(RegistryFile, AnyLengthLoadsTheWholeEntries) {
    std::vector<uint8_t> full;
    RegistryContents contents;
    contents.folderCounter = 9;
    contents.entries.resize(2);
    contents.entries[0].logFolder = "/r/1/";
    contents.entries[1].logFolder = "/r/2/";
    ASSERT_EQ(EncodeRegistry(contents, &full), 0);
    full.resize(full.size() + 100, 0x5A);

    struct Case {
        size_t length;
        uint64_t counter;
        size_t entries;
    };
    for (const Case c : {Case{0, 0, 0}, Case{7, 0, 0}, Case{8, 9, 0}, Case{8 + 1119, 9, 0},
                         Case{8 + 1120, 9, 1}, Case{8 + 1120 * 2 + 100, 9, 2}}) {
        const RegistryContents loaded =
            ParseRegistry(std::span<const uint8_t>(full.data(), c.length));
        EXPECT_EQ(loaded.folderCounter, c.counter) << c.length;
        EXPECT_EQ(loaded.entries.size(), c.entries) << c.length;
    }

    // An entry whose path runs to the end of its field is damaged and dropped.
    std::fill(full.begin() + 8 + 600, full.begin() + 8 + 1120, uint8_t{'a'});
    EXPECT_EQ(ParseRegistry(full).entries.size(), 1u);
}

TEST_F(RegistryTest, LoadsTheFileAndFinishesAnInterruptedSave) {
    std::filesystem::create_directories(Root());
    RegistryContents contents;
    contents.folderCounter = 4;
    contents.entries.resize(2);
    std::vector<uint8_t> bytes;
    ASSERT_EQ(EncodeRegistry(contents, &bytes), 0);
    bytes.resize(bytes.size() + 100);
    WriteBytes(Root() / "config.tmp", bytes);

    ScanLogRegistry registry(Root());
    EXPECT_EQ(registry.folderCounter(), 4u);
    EXPECT_EQ(registry.entries().size(), 2u);
    EXPECT_TRUE(std::filesystem::exists(Root() / "config"));
    EXPECT_FALSE(std::filesystem::exists(Root() / "config.tmp"));
    EXPECT_EQ(registry.CurrentLogFolder(), Root().string() + "/4/");
}

TEST_F(RegistryTest, MissingOrUnreadableRegistryStartsEmpty) {
    ScanLogRegistry missing(Root());
    EXPECT_EQ(missing.folderCounter(), 0u);
    EXPECT_TRUE(missing.entries().empty());
    EXPECT_FALSE(std::filesystem::exists(Root()));  // loading writes nothing

    std::filesystem::create_directories(Root() / "config");  // a folder in the file's place
    ScanLogRegistry unreadable(Root());
    EXPECT_EQ(unreadable.folderCounter(), 0u);
}

TEST_F(RegistryTest, SaveReplacesTheFileAtomically) {
    ScanLogRegistry registry(Root());
    ASSERT_EQ(registry.StartNewLogFolder(), 0);
    ASSERT_EQ(registry.StartNewLogFolder(), 0);
    ASSERT_EQ(registry.RecordDeepScan(Figure(4096), 1, 2048, 100000, {1, 2, 3, 4, 5},
                                      registry.CurrentLogFolder(), ""),
              0);
    // A stale, longer config.tmp from an earlier crash is cut, not merely overwritten.
    WriteBytes(Root() / "config.tmp", std::vector<uint8_t>(5000, 0xEE));
    ASSERT_EQ(registry.SaveRegistry(), 0);

    const std::vector<uint8_t> saved = ReadBytes(Root() / "config");
    ASSERT_EQ(saved.size(), 8u + 1120u);
    EXPECT_EQ(LoadLe64(saved, 0), 2u);
    EXPECT_FALSE(std::filesystem::exists(Root() / "config.tmp"));

    ScanLogRegistry again(Root());
    ASSERT_EQ(again.entries().size(), 1u);
    const ResumeEntry& e = again.entries()[0];
    EXPECT_EQ(e.diskNumber, 1u);
    EXPECT_EQ(e.partitionStart, 2048u);
    EXPECT_EQ(e.sectorCount, 100000u);
    EXPECT_EQ(e.sweep, (SweepState{1, 2, 3, 4, 5}));
    EXPECT_EQ(e.volumeFreeBytes, 4096u);
    EXPECT_EQ(e.logFolder, Root().string() + "/2/");
}

TEST_F(RegistryTest, FailedSaveKeepsThePreviousRegistry) {
    ScanLogRegistry registry(Root());
    ASSERT_EQ(registry.StartNewLogFolder(), 0);
    ASSERT_EQ(registry.SaveRegistry(), 0);
    const std::vector<uint8_t> before = ReadBytes(Root() / "config");
    // config.tmp cannot be opened: a folder is in its place.
    std::filesystem::create_directories(Root() / "config.tmp");
    ASSERT_EQ(registry.StartNewLogFolder(), 0);
    EXPECT_NE(registry.SaveRegistry(), 0);
    EXPECT_EQ(ReadBytes(Root() / "config"), before);
}

TEST_F(RegistryTest, StartNewLogFolderDeletesALeftoverFolderOfItsNumber) {
    std::filesystem::create_directories(Root());
    RegistryContents contents;
    contents.folderCounter = 4;
    std::vector<uint8_t> bytes;
    ASSERT_EQ(EncodeRegistry(contents, &bytes), 0);
    WriteBytes(Root() / "config", bytes);
    const std::string leftover = MakeLogFolder(5);
    const std::string older = MakeLogFolder(4);

    ScanLogRegistry registry(Root());
    ASSERT_EQ(registry.StartNewLogFolder(), 0);
    EXPECT_EQ(registry.folderCounter(), 5u);
    EXPECT_EQ(registry.CurrentLogFolder(), leftover);
    EXPECT_FALSE(std::filesystem::exists(leftover));
    EXPECT_TRUE(std::filesystem::exists(older));

    registry.GiveBackLogFolder();
    EXPECT_EQ(registry.CurrentLogFolder(), older);
}

// A leftover that cannot be deleted (here a mount point) is reported: logs opened there would
// continue whatever it holds.
TEST_F(RegistryTest, StartNewLogFolderReportsALeftoverItCannotDelete) {
    testing::TmpfsMount leftover(Root() / "1", "64k");
    if (!leftover.mounted())
        GTEST_SKIP() << "cannot mount a tmpfs (root is needed)";
    ScanLogRegistry registry(Root());
    EXPECT_EQ(registry.StartNewLogFolder(), err::kBusy);
    EXPECT_EQ(registry.CurrentLogFolder(), (Root() / "1").string() + "/");
}

TEST_F(RegistryTest, DiskEntryResumesOnlyWhileTheVolumeIsUnchanged) {
    ScanLogRegistry registry(Root());
    ASSERT_EQ(registry.StartNewLogFolder(), 0);
    const std::string folder = MakeLogFolder(1);
    const uint64_t freeBytes = 7'000'000'000ULL;
    ASSERT_EQ(registry.RecordDeepScan(Figure(freeBytes), 2, 63, 5000, {0, 10, 5, 5, 1}, folder, ""),
              0);
    ASSERT_EQ(registry.StartNewLogFolder(), 0);

    ResumeEntry found;
    ASSERT_TRUE(registry.FindDiskEntry(2, 63, 5000, Figure(freeBytes), &found));
    EXPECT_TRUE(registry.matched());
    EXPECT_EQ(found.logFolder, folder);
    EXPECT_EQ(registry.CurrentLogFolder(), folder);

    // Other partitions are not this entry.
    EXPECT_FALSE(registry.FindDiskEntry(2, 64, 5000, Figure(freeBytes), &found));
    EXPECT_FALSE(registry.FindDiskEntry(3, 63, 5000, Figure(freeBytes), &found));
    EXPECT_FALSE(registry.matched());
    EXPECT_EQ(registry.CurrentLogFolder(), Root().string() + "/2/");

    // A state that cannot be had finds nothing and destroys nothing.
    EXPECT_FALSE(registry.FindDiskEntry(2, 63, 5000, Figure(0), &found));
    EXPECT_EQ(registry.entries().size(), 1u);
    EXPECT_TRUE(std::filesystem::exists(folder));

    // One more cluster in use: the old logs are worthless and go.
    EXPECT_FALSE(registry.FindDiskEntry(2, 63, 5000, Figure(freeBytes - 4096), &found));
    EXPECT_TRUE(registry.entries().empty());
    EXPECT_FALSE(std::filesystem::exists(folder));
}

TEST_F(RegistryTest, RecordDeepScanUpdatesAMatchingEntryAndReplacesAStaleOne) {
    ScanLogRegistry registry(Root());
    const std::string first = MakeLogFolder(1);
    const std::string second = MakeLogFolder(2);
    ASSERT_EQ(registry.RecordDeepScan(Figure(100), 0, 0, 50, {1, 1, 1, 1, 1}, first, ""), 0);
    ASSERT_EQ(registry.RecordDeepScan(Figure(100), 0, 0, 50, {2, 2, 2, 2, 2}, second, ""), 0);
    ASSERT_EQ(registry.entries().size(), 1u);
    EXPECT_EQ(registry.entries()[0].sweep, (SweepState{2, 2, 2, 2, 2}));
    EXPECT_EQ(registry.entries()[0].logFolder, first);  // only the sweep state changes

    ASSERT_EQ(registry.RecordDeepScan(Figure(200), 0, 0, 50, {3, 3, 3, 3, 3}, second, ""), 0);
    ASSERT_EQ(registry.entries().size(), 1u);
    EXPECT_EQ(registry.entries()[0].logFolder, second);
    EXPECT_EQ(registry.entries()[0].volumeFreeBytes, 200u);
    EXPECT_FALSE(std::filesystem::exists(first));

    const std::string tooLong = Root().string() + "/" + std::string(300, '9') + "/";
    EXPECT_EQ(registry.RecordDeepScan(Figure(1), 0, 9, 9, {}, tooLong, ""), err::kFilenameTooLong);
    EXPECT_EQ(registry.entries().size(), 1u);
}

TEST_F(RegistryTest, ImageEntryFollowsTheImageWriteTime) {
    const std::filesystem::path image = temp / "card.img";
    WriteBytes(image, std::vector<uint8_t>(4096, 1));
    ScanLogRegistry registry(Root());
    ASSERT_EQ(registry.StartNewLogFolder(), 0);
    const std::string folder = MakeLogFolder(1);
    ASSERT_EQ(registry.RecordDeepScan(nullptr, kImageDiskNumber, 0, 8, {0, 8, 4, 4, 2}, folder,
                                      image.string()),
              0);
    ASSERT_EQ(registry.entries().size(), 1u);
    EXPECT_NE(registry.entries()[0].imageWriteTime, 0u);
    EXPECT_EQ(registry.entries()[0].volumeFreeBytes, 0u);

    // After a restart the resumed scan's logs are opened in the registered folder.
    ScanLogRegistry restarted(Root());
    ASSERT_EQ(restarted.StartNewLogFolder(), 0);
    ResumeEntry found;
    ASSERT_TRUE(restarted.FindImageEntry(image.string(), &found));
    EXPECT_EQ(found.sweep, (SweepState{0, 8, 4, 4, 2}));
    EXPECT_EQ(restarted.CurrentLogFolder(), folder);
    EXPECT_FALSE(restarted.FindImageEntry(image.string() + "x", &found));

    // The image was written to since.
    struct timespec times[2] = {{0, UTIME_OMIT}, {1'000'000'000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, image.c_str(), times, 0), 0);
    EXPECT_FALSE(restarted.FindImageEntry(image.string(), &found));
    EXPECT_FALSE(std::filesystem::exists(folder));
    EXPECT_TRUE(restarted.entries().empty());
}

TEST_F(RegistryTest, DeleteLogFolderNeverLeavesTheRoot) {
    ScanLogRegistry registry(Root());
    const std::filesystem::path victim = temp / "victim";
    std::filesystem::create_directories(victim);
    std::ofstream(victim / "keep") << "x";
    const std::string inside = MakeLogFolder(3);

    for (const std::string& outside : {victim.string() + "/", Root().string() + "/",
                                       Root().string() + "/3/../../victim/", std::string("/")}) {
        ASSERT_EQ(registry.RecordDeepScan(Figure(1), 9, 9, 9, {}, outside, ""), 0);
        EXPECT_EQ(registry.DeleteLogFolder(outside), err::kAccessDenied) << outside;
        EXPECT_TRUE(registry.entries().empty());
    }
    EXPECT_TRUE(std::filesystem::exists(victim / "keep"));
    EXPECT_TRUE(std::filesystem::exists(Root() / "config"));

    // A damaged entry pointing outside is dropped by the lookup, and its folder is kept.
    ASSERT_EQ(registry.RecordDeepScan(Figure(1), 9, 9, 9, {}, victim.string() + "/", ""), 0);
    ResumeEntry found;
    EXPECT_FALSE(registry.FindDiskEntry(9, 9, 9, Figure(1), &found));
    EXPECT_TRUE(registry.entries().empty());
    EXPECT_TRUE(std::filesystem::exists(victim / "keep"));

    // Inside the root: the entry is matched without regard to case and the folder goes.
    ASSERT_EQ(registry.RecordDeepScan(Figure(1), 9, 9, 9, {}, inside, ""), 0);
    EXPECT_EQ(registry.DeleteLogFolder(ToUpperAscii(Root().string()) + "/3/"), 0);
    EXPECT_TRUE(registry.entries().empty());
    EXPECT_TRUE(std::filesystem::exists(inside));  // that spelling names no folder here
    EXPECT_EQ(registry.DeleteLogFolder(inside), 0);
    EXPECT_FALSE(std::filesystem::exists(inside));
    EXPECT_EQ(registry.DeleteLogFolder(inside), 0);  // a missing folder is not an error
}

TEST_F(RegistryTest, FindLogFileNamesTheMainLogOfAPrefix) {
    const std::filesystem::path folder = Root() / "1";
    std::filesystem::create_directories(folder);
    for (const char* name :
         {"Fast_63_20153314 7_Relation", "Fast_63_20153314 7_DirInfo", ".Fast_hidden",
          "Pro_Ntfs_63_20153314 7", "Fast_63_20153314 7", "Fast_63_20153314 9"}) {
        std::ofstream(folder / name) << "x";
    }
    std::filesystem::create_directories(folder / "Pro_Fat_folder");
    EXPECT_EQ(FindLogFile("Fast_", folder), "Fast_63_20153314 7");
    EXPECT_EQ(FindLogFile("Pro_Ntfs_", folder), "Pro_Ntfs_63_20153314 7");
    EXPECT_EQ(FindLogFile("Pro_Fat_", folder), "");
    EXPECT_EQ(FindLogFile("File_Type_", Root() / "missing"), "");
}

}  // namespace
}  // namespace torvane
