// The registry of resumable deep scans and the numbered log folders, on real files.
#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "disk/fake_disk_tree.h"
#include "disk/whole_disks.h"
#include "platform/binary.h"
#include "platform/text.h"
#include "platform/time.h"
#include "results/resume_entry.h"
#include "results/scan_log_registry.h"
#include "results/source_identity.h"
#include "results/source_record.h"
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

// A file that cannot be opened gives an empty vector, not an error.
std::vector<uint8_t> ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Builds a query that keeps answering with the same number, so a test can pretend that the volume
// did or did not change between two calls. The value is captured by copy, so the query may outlive
// this call.
VolumeStateQuery Figure(uint64_t value) {
    return [value] { return value; };
}

SourceIdentity Disk(uint32_t number, uint64_t start, uint64_t count, std::string name = "sdb",
                    std::string serial = "") {
    SourceIdentity disk;
    disk.kind = RecordedKind::kDisk;
    disk.diskNumber = number;
    disk.partitionStart = start;
    disk.sectorCount = count;
    disk.name = std::move(name);
    disk.serial = std::move(serial);
    disk.diskBytes = 1 << 30;
    return disk;
}

// A registry file holding `entries` as written by a registry without companion files.
void WriteRegistryFile(const std::filesystem::path& root, uint64_t counter,
                       const std::vector<ResumeEntry>& entries) {
    std::filesystem::create_directories(root);
    RegistryContents contents;
    contents.folderCounter = counter;
    contents.entries = entries;
    std::vector<uint8_t> bytes;
    ASSERT_EQ(EncodeRegistry(contents, &bytes), 0);
    WriteBytes(root / "config", bytes);
}

// Every test gets its own temporary directory, because the framework builds a new fixture for each
// one. The root is not created here: a test that puts files into it first has to create it or call
// MakeLogFolder().
class RegistryTest : public ::testing::Test {
  protected:
    std::filesystem::path Root() const { return temp / "ScanLog"; }
    // A log folder of the root with one file in it.
    std::string MakeLogFolder(uint64_t number) const {
        const std::filesystem::path folder = Root() / std::to_string(number);
        std::filesystem::create_directories(folder);
        std::ofstream(folder / "Pro_Fat_0_2024111 5") << "x";
        // The trailing slash matches the form CurrentLogFolder() returns, so the tests can compare
        // the two as plain strings.
        return folder.string() + "/";
    }

    TempDir temp;
};

// Pins the byte layout of an entry, since registry files already on disk depend on it. Each path
// field holds 260 16-bit units: the image path spans bytes 80 to 600 and the log folder 600 to
// 1120.
TEST(ResumeEntryLayout, FieldsLandAtTheirOffsets) {
    ResumeEntry e;
    e.diskNumber = 3;
    e.reserved = 0;
    e.partitionStart = 2048;
    // Needs more than 32 bits, so an encoder that dropped the high half would be noticed.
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
    // The five sweep values lie 8 bytes apart from offset 24, which puts the last at 24 + 4 * 8 =
    // 56.
    EXPECT_EQ(LoadLe64(bytes, 56), 50u);
    EXPECT_EQ(LoadLe64(bytes, 64), 0xAABBCCDD'EEFF0011ULL);
    EXPECT_EQ(LoadLe64(bytes, 72), 77u);
    EXPECT_EQ(LoadLe16(bytes, 80), u'/');
    // The path is stored in 16-bit units, not UTF-8 bytes: ü takes two bytes in the string but
    // only unit 5 in the field.
    EXPECT_EQ(LoadLe16(bytes, 80 + 2 * 5), u'ü');
    EXPECT_EQ(LoadLe16(bytes, 600), u'/');
    // The folder string has 16 characters, units 0 to 15, so unit 16 must be the terminating zero.
    EXPECT_EQ(LoadLe16(bytes, 600 + 2 * 16), 0u);

    const ResumeEntry back = DecodeResumeEntry(bytes);
    EXPECT_EQ(back.sweep, e.sweep);
    EXPECT_EQ(back.imagePath, e.imagePath);
    EXPECT_EQ(back.logFolder, e.logFolder);

    // The slash and the letters fill the field exactly, which leaves no room for the terminating
    // zero, so the path is refused rather than cut.
    e.logFolder = "/" + std::string(kResumePathUnits - 1, 'a');
    EXPECT_EQ(EncodeResumeEntry(e, bytes), err::kFilenameTooLong);
    // The byte 0xFF never occurs in UTF-8, so this name cannot be converted and gets an error of
    // its own.
    e.logFolder = "\xff";
    EXPECT_EQ(EncodeResumeEntry(e, bytes), err::kInvalidName);
}

// The file is an 8-byte counter followed by entries of 1120 bytes. Parsing has no failure result:
// it keeps what is complete and ignores the rest.
TEST(RegistryFile, AnyLengthLoadsTheWholeEntries) {
    std::vector<uint8_t> full;
    RegistryContents contents;
    contents.folderCounter = 9;
    contents.entries.resize(2);
    contents.entries[0].logFolder = "/r/1/";
    contents.entries[1].logFolder = "/r/2/";
    ASSERT_EQ(EncodeRegistry(contents, &full), 0);
    // These 100 bytes are the start of a third entry that never became whole.
    full.resize(full.size() + 100, 0x5A);

    struct Case {
        size_t length;
        uint64_t counter;
        size_t entries;
    };
    // With 7 bytes even the counter is incomplete and reads as 0. At 8 + 1119 the counter is good
    // but the entry lacks one byte, so none is loaded; one byte more gives the first.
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
    // Only config.tmp exists, as when a save stopped after writing it but before it took the name
    // config. The constructor must load it and leave it under the final name.
    WriteBytes(Root() / "config.tmp", bytes);

    ScanLogRegistry registry(Root());
    EXPECT_EQ(registry.folderCounter(), 4u);
    EXPECT_EQ(registry.entries().size(), 2u);
    EXPECT_TRUE(std::filesystem::exists(Root() / "config"));
    EXPECT_FALSE(std::filesystem::exists(Root() / "config.tmp"));
    // With no entry matched, the current folder follows from the counter alone.
    EXPECT_EQ(registry.CurrentLogFolder(), Root().string() + "/4/");
}

TEST_F(RegistryTest, MissingOrUnreadableRegistryStartsEmpty) {
    ScanLogRegistry missing(Root());
    EXPECT_EQ(missing.folderCounter(), 0u);
    EXPECT_TRUE(missing.entries().empty());
    EXPECT_FALSE(std::filesystem::exists(Root()));  // loading writes nothing

    // A directory cannot be read as a file; the constructor must treat that like a missing
    // registry and start from zero.
    std::filesystem::create_directories(Root() / "config");  // a folder in the file's place
    ScanLogRegistry unreadable(Root());
    EXPECT_EQ(unreadable.folderCounter(), 0u);
}

TEST_F(RegistryTest, SaveReplacesTheFileAtomically) {
    ScanLogRegistry registry(Root());
    ASSERT_EQ(registry.StartNewLogFolder(), 0);
    ASSERT_EQ(registry.StartNewLogFolder(), 0);
    ASSERT_EQ(registry.RecordDeepScan(Disk(1, 2048, 100000), Figure(4096), {1, 2, 3, 4, 5},
                                      registry.CurrentLogFolder()),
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
    EXPECT_EQ(e.sourceState, EntrySource::kRecorded);
    EXPECT_EQ(e.source.name, "sdb");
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
    ASSERT_EQ(registry.RecordDeepScan(Disk(2, 63, 5000, "sdb", "WD-1"), Figure(freeBytes),
                                      {0, 10, 5, 5, 1}, folder),
              0);
    ASSERT_EQ(registry.StartNewLogFolder(), 0);

    ResumeEntry found;
    ASSERT_TRUE(registry.FindEntry(Disk(2, 63, 5000, "sdb", "WD-1"), Figure(freeBytes), &found));
    EXPECT_TRUE(registry.matched());
    EXPECT_EQ(found.logFolder, folder);
    EXPECT_EQ(registry.CurrentLogFolder(), folder);
    // The disk is known by its serial number, under any name and number.
    EXPECT_TRUE(registry.FindEntry(Disk(0, 63, 5000, "sdc", "WD-1"), Figure(freeBytes), &found));

    // Other partitions, and other disks that take its name and number, are not this entry.
    for (const SourceIdentity& other :
         {Disk(2, 64, 5000, "sdb", "WD-1"), Disk(2, 63, 5000, "sdb", "WD-2"),
          Disk(2, 63, 5000, "sdb", "")}) {
        EXPECT_FALSE(registry.FindEntry(other, Figure(freeBytes), &found)) << other.serial;
        EXPECT_FALSE(registry.FindEntry(other, Figure(freeBytes - 4096), &found));
    }
    EXPECT_FALSE(registry.matched());
    EXPECT_EQ(registry.CurrentLogFolder(), Root().string() + "/2/");
    EXPECT_TRUE(std::filesystem::exists(folder));

    // A state that cannot be had finds nothing and destroys nothing.
    EXPECT_FALSE(registry.FindEntry(Disk(2, 63, 5000, "sdb", "WD-1"), Figure(0), &found));
    EXPECT_EQ(registry.entries().size(), 1u);
    EXPECT_TRUE(std::filesystem::exists(folder));

    // One more cluster in use: the old logs are worthless and go.
    EXPECT_FALSE(
        registry.FindEntry(Disk(2, 63, 5000, "sdb", "WD-1"), Figure(freeBytes - 4096), &found));
    EXPECT_TRUE(registry.entries().empty());
    EXPECT_FALSE(std::filesystem::exists(folder));

    // A disk without a serial number is known by its name, which another disk of the same size
    // may take: its entry is found while the volume is unchanged, and otherwise left alone.
    const std::string weak = MakeLogFolder(3);
    ASSERT_EQ(registry.RecordDeepScan(Disk(4, 63, 5000, "sdd"), Figure(10), {}, weak), 0);
    EXPECT_TRUE(registry.FindEntry(Disk(4, 63, 5000, "sdd"), Figure(10), &found));
    EXPECT_FALSE(registry.FindEntry(Disk(4, 63, 5000, "sdd"), Figure(11), &found));
    EXPECT_EQ(registry.entries().size(), 1u);
    EXPECT_TRUE(std::filesystem::exists(weak));
}

TEST_F(RegistryTest, RecordDeepScanUpdatesAMatchingEntryAndReplacesAStaleOne) {
    ScanLogRegistry registry(Root());
    const std::string first = MakeLogFolder(1);
    const std::string second = MakeLogFolder(2);
    const SourceIdentity disk = Disk(0, 0, 50, "sdb", "WD-1");
    ASSERT_EQ(registry.RecordDeepScan(disk, Figure(100), {1, 1, 1, 1, 1}, first), 0);
    ASSERT_EQ(registry.RecordDeepScan(disk, Figure(100), {2, 2, 2, 2, 2}, second), 0);
    ASSERT_EQ(registry.entries().size(), 1u);
    EXPECT_EQ(registry.entries()[0].sweep, (SweepState{2, 2, 2, 2, 2}));
    EXPECT_EQ(registry.entries()[0].logFolder, first);  // only the sweep state changes

    ASSERT_EQ(registry.RecordDeepScan(disk, Figure(200), {3, 3, 3, 3, 3}, second), 0);
    ASSERT_EQ(registry.entries().size(), 1u);
    EXPECT_EQ(registry.entries()[0].logFolder, second);
    EXPECT_EQ(registry.entries()[0].volumeFreeBytes, 200u);
    EXPECT_FALSE(std::filesystem::exists(first));

    const std::string tooLong = Root().string() + "/" + std::string(300, '9') + "/";
    EXPECT_EQ(registry.RecordDeepScan(Disk(0, 9, 9), Figure(1), {}, tooLong),
              err::kFilenameTooLong);
    EXPECT_EQ(registry.RecordDeepScan(Disk(0, 9, 9), Figure(1), {}, temp.path().string() + "/"),
              err::kAccessDenied);
    EXPECT_EQ(registry.RecordDeepScan(SourceIdentity{}, Figure(1), {}, second),
              err::kInvalidParameter);
    EXPECT_EQ(registry.entries().size(), 1u);
}

TEST_F(RegistryTest, ImageEntryFollowsTheImageWriteTimeSizeAndContent) {
    const std::filesystem::path image = temp / "card.img";
    WriteBytes(image, std::vector<uint8_t>(4096, 1));
    ScanLogRegistry registry(Root());
    ASSERT_EQ(registry.StartNewLogFolder(), 0);
    const std::string folder = MakeLogFolder(1);
    ASSERT_EQ(
        registry.RecordDeepScan(ImageSourceIdentity(image, 8), Figure(55), {0, 8, 4, 4, 2}, folder),
        0);
    ASSERT_EQ(registry.entries().size(), 1u);
    EXPECT_NE(registry.entries()[0].imageWriteTime, 0u);
    EXPECT_EQ(registry.entries()[0].volumeFreeBytes, 0u);

    // After a restart the resumed scan's logs are opened in the registered folder.
    ScanLogRegistry restarted(Root());
    ASSERT_EQ(restarted.StartNewLogFolder(), 0);
    ResumeEntry found;
    ASSERT_TRUE(restarted.FindEntry(ImageSourceIdentity(image, 8), Figure(55), &found));
    EXPECT_EQ(found.sweep, (SweepState{0, 8, 4, 4, 2}));
    EXPECT_EQ(restarted.CurrentLogFolder(), folder);
    EXPECT_FALSE(
        restarted.FindEntry(ImageSourceIdentity(temp / "card.imgx", 8), Figure(55), &found));
    // A content figure that cannot be had keeps the entry.
    EXPECT_FALSE(restarted.FindEntry(ImageSourceIdentity(image, 8), Figure(0), &found));
    EXPECT_TRUE(std::filesystem::exists(folder));

    // The image was written to since: its time changed, or its size, or its content under a
    // restored time. The entry is this image's, and goes with its folder.
    const auto restoreTime = [&] {
        struct timespec times[2] = {{0, UTIME_OMIT}, {1'000'000'000, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, image.c_str(), times, 0), 0);
    };
    struct Change {
        std::function<void()> apply;
        uint64_t figure;
    };
    const Change changes[] = {
        {restoreTime, 55},
        {[&] {
             std::filesystem::resize_file(image, 4097);
             restoreTime();
         },
         55},
        {[] {}, 56},
    };
    for (const Change& change : changes) {
        {
            ScanLogRegistry before(Root());
            ASSERT_EQ(before.RecordDeepScan(ImageSourceIdentity(image, 8), Figure(55), {}, folder),
                      0);
        }
        change.apply();
        ScanLogRegistry changed(Root());
        EXPECT_FALSE(
            changed.FindEntry(ImageSourceIdentity(image, 8), Figure(change.figure), &found));
        EXPECT_FALSE(std::filesystem::exists(folder));
        EXPECT_TRUE(changed.entries().empty());
        ASSERT_EQ(changed.SaveRegistry(), 0);
    }
}

// Another folder's image of the same name, size and time is another source: it neither gets the
// first image's scan nor deletes it. The same image named relatively, through a symbolic link or
// absolutely is one source.
TEST_F(RegistryTest, ImageIsKnownByItsCanonicalPath) {
    const std::filesystem::path first = temp / "a" / "card.img";
    const std::filesystem::path second = temp / "b" / "card.img";
    for (const auto& image : {first, second}) {
        std::filesystem::create_directories(image.parent_path());
        WriteBytes(image, std::vector<uint8_t>(4096, 0));
        struct timespec times[2] = {{0, UTIME_OMIT}, {1'700'000'000, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, image.c_str(), times, 0), 0);
    }
    std::filesystem::create_directory_symlink(temp / "a", temp / "link");
    ScanLogRegistry registry(Root());
    ASSERT_EQ(registry.StartNewLogFolder(), 0);
    const std::string folder = MakeLogFolder(1);
    ASSERT_EQ(
        registry.RecordDeepScan(ImageSourceIdentity(first, 8), Figure(9), {0, 8, 4, 4, 2}, folder),
        0);

    ScanLogRegistry restarted(Root());
    ResumeEntry found;
    EXPECT_FALSE(restarted.FindEntry(ImageSourceIdentity(second, 8), Figure(9), &found));
    // Its content differs too: still nothing of the first image's is deleted.
    EXPECT_FALSE(restarted.FindEntry(ImageSourceIdentity(second, 8), Figure(10), &found));
    EXPECT_TRUE(std::filesystem::exists(folder));
    ASSERT_EQ(restarted.entries().size(), 1u);

    const std::filesystem::path working = std::filesystem::current_path();
    std::filesystem::current_path(temp / "a");
    const bool relative =
        restarted.FindEntry(ImageSourceIdentity("card.img", 8), Figure(9), &found);
    std::filesystem::current_path(working);
    EXPECT_TRUE(relative);
    EXPECT_TRUE(restarted.FindEntry(ImageSourceIdentity(temp / "link" / ".." / "a" / "card.img", 8),
                                    Figure(9), &found));
    EXPECT_TRUE(
        restarted.FindEntry(ImageSourceIdentity(temp / "link" / "card.img", 8), Figure(9), &found));
    EXPECT_EQ(found.logFolder, folder);
}

// Paths longer than the entry's fields (a deep image path, a long data folder) are kept in the
// companion file and relative to the root; the registry file keeps its layout.
TEST_F(RegistryTest, LongImagePathAndLongRootAreRegistered) {
    std::filesystem::path deep = temp.path();
    for (int i = 0; i < 4; ++i)
        deep /= std::string(100, static_cast<char>('p' + i));
    const std::filesystem::path image = deep / "card.img";
    const std::filesystem::path root = deep / "ScanLog";
    std::filesystem::create_directories(deep);
    WriteBytes(image, std::vector<uint8_t>(4096, 3));
    ASSERT_GT(image.string().size(), 400u);
    for (const std::filesystem::path& rootPath : {Root(), root}) {
        SCOPED_TRACE(rootPath.string().size());
        std::string folder;
        {
            ScanLogRegistry registry(rootPath);
            ASSERT_EQ(registry.StartNewLogFolder(), 0);
            folder = registry.CurrentLogFolder();
            ASSERT_EQ(registry.RecordDeepScan(ImageSourceIdentity(image, 8), Figure(3),
                                              {0, 8, 4, 4, 2}, folder),
                      0);
        }
        const std::vector<uint8_t> saved = ReadBytes(rootPath / "config");
        ASSERT_EQ(saved.size(), 8u + 1120u);
        ScanLogRegistry restarted(rootPath);
        ASSERT_EQ(restarted.entries().size(), 1u);
        EXPECT_EQ(restarted.entries()[0].imagePath, image.string());
        ResumeEntry found;
        ASSERT_TRUE(restarted.FindEntry(ImageSourceIdentity(image, 8), Figure(3), &found));
        EXPECT_EQ(found.logFolder, folder);
        EXPECT_EQ(restarted.CurrentLogFolder(), folder);
        EXPECT_EQ(restarted.DeleteLogFolder(folder), 0);
        EXPECT_FALSE(std::filesystem::exists(folder));
    }
}

// Entries of a registry written without companion files: an image entry by an absolute path is
// matched by the file that path names now, one by a relative path matches nothing, and a disk
// entry matches by its number while its volume is unchanged. Only an image entry that names
// this file is deleted when the file changed.
TEST_F(RegistryTest, EntriesWithoutCompanionMatchAsFarAsTheirFieldsTell) {
    const std::filesystem::path image = temp / "card.img";
    WriteBytes(image, std::vector<uint8_t>(4096, 1));
    const SourceIdentity identity = ImageSourceIdentity(image, 8);
    ASSERT_TRUE(identity.known());
    struct stat st {};
    ASSERT_EQ(::stat(image.c_str(), &st), 0);
    ResumeEntry absolute;
    absolute.diskNumber = kImageDiskNumber;
    absolute.sectorCount = 8;
    absolute.imageWriteTime =
        UnixTimeToFileTime(st.st_mtim.tv_sec, static_cast<uint32_t>(st.st_mtim.tv_nsec));
    absolute.imagePath = (temp / "." / "card.img").string();
    absolute.logFolder = MakeLogFolder(1);
    ResumeEntry relative = absolute;
    relative.imagePath = "card.img";
    relative.logFolder = MakeLogFolder(2);
    ResumeEntry disk;
    disk.diskNumber = 2;
    disk.partitionStart = 63;
    disk.sectorCount = 5000;
    disk.volumeFreeBytes = 4096;
    disk.logFolder = MakeLogFolder(3);
    WriteRegistryFile(Root(), 3, {relative, absolute, disk});

    ScanLogRegistry registry(Root());
    ResumeEntry found;
    ASSERT_TRUE(registry.FindEntry(identity, Figure(1), &found));
    EXPECT_EQ(found.logFolder, absolute.logFolder);
    EXPECT_TRUE(registry.FindEntry(Disk(2, 63, 5000), Figure(4096), &found));
    EXPECT_EQ(found.logFolder, disk.logFolder);
    // A disk that changed, or another disk that took the number: left alone either way.
    EXPECT_FALSE(registry.FindEntry(Disk(2, 63, 5000), Figure(8192), &found));
    EXPECT_TRUE(std::filesystem::exists(disk.logFolder));

    // Recording the image's scan gives its entry a companion; the entry keeps its folder.
    ASSERT_EQ(registry.RecordDeepScan(identity, Figure(1), {1, 2, 3, 4, 5}, MakeLogFolder(4)), 0);
    ScanLogRegistry upgraded(Root());
    ASSERT_EQ(upgraded.entries().size(), 3u);
    EXPECT_EQ(upgraded.entries()[1].sourceState, EntrySource::kRecorded);
    EXPECT_EQ(upgraded.entries()[1].logFolder, absolute.logFolder);

    struct timespec times[2] = {{0, UTIME_OMIT}, {1'000'000'000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, image.c_str(), times, 0), 0);
    EXPECT_FALSE(upgraded.FindEntry(identity, Figure(1), &found));
    EXPECT_FALSE(std::filesystem::exists(absolute.logFolder));
    EXPECT_TRUE(std::filesystem::exists(relative.logFolder));
    EXPECT_EQ(upgraded.entries().size(), 2u);
}

// A companion that is damaged or contradicts its entry makes the entry match nothing.
TEST_F(RegistryTest, DamagedCompanionMatchesNothing) {
    const std::filesystem::path image = temp / "card.img";
    WriteBytes(image, std::vector<uint8_t>(4096, 1));
    const SourceIdentity identity = ImageSourceIdentity(image, 8);
    const std::string folder = MakeLogFolder(1);
    {
        ScanLogRegistry registry(Root());
        ASSERT_EQ(registry.RecordDeepScan(identity, Figure(1), {}, folder), 0);
    }
    const std::filesystem::path companion = std::filesystem::path(folder) / ".source";
    const std::vector<uint8_t> good = ReadBytes(companion);
    ASSERT_TRUE(ParseSourceRecord(good));
    SourceRecord other = *ParseSourceRecord(good);
    other.name = (temp / "other.img").string();
    const std::vector<uint8_t> cut(good.begin(), good.end() - 1);
    for (const std::vector<uint8_t>& bytes :
         {cut, EncodeSourceRecord(other), std::vector<uint8_t>(good.size(), 0)}) {
        WriteBytes(companion, bytes);
        ScanLogRegistry registry(Root());
        ASSERT_EQ(registry.entries().size(), 1u);
        EXPECT_EQ(registry.entries()[0].sourceState, EntrySource::kDamaged);
        ResumeEntry found;
        EXPECT_FALSE(registry.FindEntry(identity, Figure(1), &found));
        EXPECT_TRUE(std::filesystem::exists(folder));
    }
}

// A disk is named by its device name and what sysfs tells of it beyond its number.
TEST(DiskSourceIdentity, TakesTheDisksSerialNumberOrLoopBackingFile) {
    testing::FakeDiskTree tree;
    tree.AddDisk("loop0", 4096).AddDisk("sdb", 2048).AddDisk("sdc", 2048);
    const std::filesystem::path block = tree.root() / "sys/block";
    std::filesystem::create_directories(block / "loop0/loop");
    std::ofstream(block / "loop0/loop/backing_file") << "/images/card.img\n";
    std::ofstream(block / "loop0/loop/offset") << "0\n";
    std::ofstream(block / "sdb/serial") << "  VIRTIO-7 \n";
    const std::vector<std::string> disks = ListWholeDisks(tree.root());
    ASSERT_EQ(disks, (std::vector<std::string>{"sdb", "sdc", "loop0"}));

    const SourceIdentity loop = DiskSourceIdentity(tree.root(), 2, 0, 4096);
    EXPECT_EQ(loop.name, "loop0");
    EXPECT_EQ(loop.serial, "loop:/images/card.img@0");
    EXPECT_EQ(loop.diskBytes, 4096u * 512);
    const SourceIdentity sdb = DiskSourceIdentity(tree.root(), 0, 63, 100);
    EXPECT_EQ(sdb.name, "sdb");
    EXPECT_EQ(sdb.serial, "VIRTIO-7");
    EXPECT_EQ(sdb.partitionStart, 63u);
    EXPECT_EQ(sdb.diskNumber, 0u);
    EXPECT_EQ(DiskSourceIdentity(tree.root(), 1, 63, 100).serial, "");
    EXPECT_FALSE(DiskSourceIdentity(tree.root(), 3, 0, 1).known());
    EXPECT_FALSE(ImageSourceIdentity(tree.root() / "missing.img", 8).known());
}

TEST(SourceRecordFile, RoundTripsAndRefusesWhatIsNotARecord) {
    SourceRecord record;
    record.kind = RecordedKind::kDisk;
    record.partitionStart = 2048;
    record.sectorCount = 77;
    record.bytes = 1 << 30;
    record.name = "sdb";
    record.serial = "WD-1";
    const std::vector<uint8_t> bytes = EncodeSourceRecord(record);
    ASSERT_EQ(bytes.size(), kSourceRecordHeaderSize + 3 + 4);
    EXPECT_EQ(ParseSourceRecord(bytes), record);
    std::vector<uint8_t> longer = bytes;
    longer.push_back(0);
    std::vector<uint8_t> badKind = bytes;
    StoreLe32(badKind, 12, 9);
    std::vector<uint8_t> noName = bytes;
    StoreLe32(noName, 48, 0);
    std::vector<uint8_t> hugeName = bytes;
    StoreLe32(hugeName, 48, 0xFFFFFFF0u);
    for (const auto& damaged : {longer, badKind, noName, hugeName, std::vector<uint8_t>(10)})
        EXPECT_FALSE(ParseSourceRecord(damaged));
}

TEST_F(RegistryTest, DeleteLogFolderNeverLeavesTheRoot) {
    const std::filesystem::path victim = temp / "victim";
    std::filesystem::create_directories(victim);
    std::ofstream(victim / "keep") << "x";
    const std::string inside = MakeLogFolder(3);

    // A damaged registry file names folders outside the root.
    std::vector<ResumeEntry> outside(4);
    const std::string names[] = {victim.string() + "/", Root().string() + "/",
                                 Root().string() + "/3/../../victim/", "/"};
    for (size_t i = 0; i < outside.size(); ++i) {
        outside[i].diskNumber = 9;
        outside[i].partitionStart = 9;
        outside[i].sectorCount = 9;
        outside[i].volumeFreeBytes = 1;
        outside[i].logFolder = names[i];
    }
    WriteRegistryFile(Root(), 3, outside);
    ScanLogRegistry registry(Root());
    ASSERT_EQ(registry.entries().size(), 4u);
    for (const std::string& folder : names) {
        EXPECT_EQ(registry.DeleteLogFolder(folder), err::kAccessDenied) << folder;
    }
    EXPECT_TRUE(registry.entries().empty());
    EXPECT_TRUE(std::filesystem::exists(victim / "keep"));
    EXPECT_TRUE(std::filesystem::exists(Root() / "config"));

    // A damaged entry pointing outside is dropped by the lookup, and its folder is kept.
    WriteRegistryFile(Root(), 3, {outside[0]});
    ScanLogRegistry reloaded(Root());
    ResumeEntry found;
    EXPECT_FALSE(reloaded.FindEntry(Disk(9, 9, 9), Figure(1), &found));
    EXPECT_TRUE(reloaded.entries().empty());
    EXPECT_TRUE(std::filesystem::exists(victim / "keep"));

    // Inside the root: the entry is matched without regard to case and the folder goes.
    ASSERT_EQ(reloaded.RecordDeepScan(Disk(9, 9, 9), Figure(1), {}, inside), 0);
    EXPECT_EQ(reloaded.DeleteLogFolder(ToUpperAscii(Root().string()) + "/3/"), 0);
    EXPECT_TRUE(reloaded.entries().empty());
    EXPECT_TRUE(std::filesystem::exists(inside));  // that spelling names no folder here
    EXPECT_EQ(reloaded.DeleteLogFolder(inside), 0);
    EXPECT_FALSE(std::filesystem::exists(inside));
    EXPECT_EQ(reloaded.DeleteLogFolder(inside), 0);  // a missing folder is not an error
}

TEST_F(RegistryTest, FindLogFileNamesTheMainLogOfAPrefix) {
    const std::filesystem::path folder = Root() / "1";
    std::filesystem::create_directories(folder);
    // The names ending in _Relation and _DirInfo share the prefix but are not the main log, and
    // the dotted name does not start with it. Of the two plain names, the one ending in 7 is
    // expected.
    for (const char* name :
         {"Fast_63_20153314 7_Relation", "Fast_63_20153314 7_DirInfo", ".Fast_hidden",
          "Pro_Ntfs_63_20153314 7", "Fast_63_20153314 7", "Fast_63_20153314 9"}) {
        std::ofstream(folder / name) << "x";
    }
    // The name fits the prefix, but a directory is not a log file.
    std::filesystem::create_directories(folder / "Pro_Fat_folder");
    EXPECT_EQ(FindLogFile("Fast_", folder), "Fast_63_20153314 7");
    EXPECT_EQ(FindLogFile("Pro_Ntfs_", folder), "Pro_Ntfs_63_20153314 7");
    EXPECT_EQ(FindLogFile("Pro_Fat_", folder), "");
    EXPECT_EQ(FindLogFile("File_Type_", Root() / "missing"), "");
}

}  // namespace
}  // namespace torvane
