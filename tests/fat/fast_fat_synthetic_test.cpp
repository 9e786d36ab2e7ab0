// The fast FAT engine on small volumes built byte by byte: naming and time rules, the chain rule,
// the allocation map, cancellation, and damaged volumes that must end in an error code or an
// empty result.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "disk/fat_time.h"
#include "fat/fast_fat_recovery.h"
#include "fat_engine_rig.h"
#include "support/counting_device.h"

namespace torvane {
namespace {

namespace fs = std::filesystem;
using testing::CountingDevice;
using testing::Fat16Builder;
using testing::FatDate;
using testing::FatEngineRig;
using testing::FatEntryBuilder;
using testing::FatTime;
using testing::FileEntry;
using testing::FolderEntry;
using testing::ListTree;

constexpr uint16_t kEndOfChain = 0xFFFF;

struct Calls {
    int count = 0;
    int finals = 0;
    ErrorCode lastCode = 0;
    int cancelAt = 0;  // 1-based call that returns RESULT_CANCELLED; 0 = never
};

int RecordRecover(void* user, int progress, int scale, ErrorCode code, const char*) {
    auto* calls = static_cast<Calls*>(user);
    ++calls->count;
    if (progress * scale / 100 == 100) {
        ++calls->finals;
        calls->lastCode = code;
    }
    return calls->count == calls->cancelAt ? RESULT_CANCELLED : err::kSuccess;
}

uint64_t FileTimeOf(uint16_t date, uint16_t time, uint8_t tenMs = 0) {
    FileTime value = 0;
    EXPECT_TRUE(FatDateTimeToFileTime(date, time, tenMs, &value));
    return value;
}

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A deleted folder "OLD" (cluster 5) in the root holding live files, whose names and times
// are what the engine must decode.
Fat16Builder DeletedFolderVolume() {
    Fat16Builder volume;
    volume.RootEntry(0, FolderEntry("OLD        ", 5).Deleted());
    volume.SetFat(5, 0);
    volume.DotEntries(5, 0);
    volume.ClusterEntry(5, 2,
                        FileEntry("READ ME TXT", 6, 10)
                            .Created(FatDate(2021, 3, 4), FatTime(10, 31, 58), 150)
                            .AccessDate(FatDate(2021, 3, 5))
                            .Modified(FatDate(2021, 3, 4), FatTime(10, 31, 58)));
    volume.ClusterEntry(5, 3,
                        FileEntry("\x81"
                                  "BER    TXT",
                                  7, 10));
    volume.ClusterEntry(5, 4, FileEntry("NOARCH  TXT", 8, 10).Attributes(0x00));
    volume.ClusterEntry(5, 5, FileEntry("lower   TXT", 9, 10));
    volume.image.PutText(volume.ClusterOffset(6), "first file");
    volume.image.PutText(volume.ClusterOffset(7), "other file");
    return volume;
}

TEST(FastFatSyntheticTest, FilesInADeletedFolderGetTheirShortNamesAndTimes) {
    FatEngineRig rig;
    ASSERT_EQ(testing::ScanImage(rig, DeletedFolderVolume().image), 0);
    const auto tree = ListTree(rig.engine);
    ASSERT_EQ(tree.count("/!ld"), 1u);
    EXPECT_EQ(tree.at("/!ld").record.isDeleted, 1u);
    const auto readMe = tree.find("/!ld/read me.txt");
    ASSERT_NE(readMe, tree.end());
    const FoundFile& record = readMe->second.record;
    EXPECT_EQ(readMe->second.depth, 1);
    EXPECT_EQ(record.writeTime, FileTimeOf(FatDate(2021, 3, 4), FatTime(10, 31, 58)));
    // A count of 10 ms units above 100 adds a second to the creation time.
    EXPECT_EQ(record.creationTime,
              FileTimeOf(FatDate(2021, 3, 4), FatTime(10, 31, 58)) + kFileTimeTicksPerSecond);
    EXPECT_EQ(record.accessTime, FileTimeOf(FatDate(2021, 3, 5), 0));
    EXPECT_EQ(record.entrySector, Fat16Builder::kDataLba + 3);
    EXPECT_EQ(record.dataStart, Fat16Builder::kDataLba);
    // The code page 437 byte 0x81 is "ü".
    EXPECT_EQ(tree.count("/!ld/\xc3\xbc"
                         "ber.txt"),
              1u);
    // No archive bit, or a lowercase letter in a short name: not a directory entry.
    EXPECT_EQ(tree.size(), 3u);

    const fs::path target = rig.temp / "out" / "read me.txt";
    EXPECT_EQ(rig.engine.Recover(&record, target, 0), 0);
    EXPECT_EQ(ReadAll(target), "first file");
}

// Long-name part `sequence` (0x40 marks the last) holding 13 units of `text` from `first` on,
// zero-terminated and 0xFFFF-padded past the text's end.
FatEntryBuilder LongNamePart(uint8_t sequence, std::u16string_view text, size_t first) {
    FatEntryBuilder entry = FatEntryBuilder().LongName(sequence, 0);
    constexpr size_t kOffsets[] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};
    for (size_t i = 0; i < 13; ++i) {
        const size_t at = first + i;
        const char16_t unit = at < text.size() ? text[at] : at == text.size() ? 0 : 0xFFFF;
        entry.Byte(kOffsets[i], static_cast<uint8_t>(unit))
            .Byte(kOffsets[i] + 1, static_cast<uint8_t>(unit >> 8));
    }
    return entry;
}

TEST(FastFatSyntheticTest, LongNamesBecomeUtf8CutAtACharacterBoundary) {
    // 104 units of U+65E5 (three bytes each in UTF-8) in eight parts, stored last part first.
    const std::u16string name(104, u'\u65E5');
    Fat16Builder volume;
    for (uint8_t part = 8; part >= 1; --part) {
        const uint8_t sequence = part == 8 ? static_cast<uint8_t>(part | 0x40) : part;
        volume.RootEntry(8 - part, LongNamePart(sequence, name, (part - 1) * 13u).Deleted());
    }
    volume.RootEntry(8, FileEntry("LONG~1  TXT", 10, 10).Deleted());
    FatEngineRig rig;
    ASSERT_EQ(testing::ScanImage(rig, volume.image), 0);
    std::vector<FoundFile> root;
    ASSERT_EQ(rig.engine.ListChildren(nullptr, 0, &root), 0);
    ASSERT_EQ(root.size(), 1u);
    std::string expected;
    for (int i = 0; i < 86; ++i)
        expected += "\xe6\x97\xa5";
    EXPECT_EQ(root[0].Name(), expected);  // 258 bytes: a 259th would split a character
}

// A deleted three-cluster file at clusters 10, 11, 12, with its FAT entries freed.
Fat16Builder ThreeClusterFile() {
    Fat16Builder volume;
    volume.RootEntry(0, FileEntry("THREE   BIN", 10, 1500).Deleted());
    volume.FillCluster(10, 'a').FillCluster(11, 'b').FillCluster(12, 'c');
    return volume;
}

// The same file whose chain was left in the FAT, in clusters 10, 12 and 14.
Fat16Builder FragmentedFile() {
    Fat16Builder volume = ThreeClusterFile();
    volume.FillCluster(14, 'e').SetFat(10, 12).SetFat(12, 14).SetFat(14, kEndOfChain);
    return volume;
}

TEST(FastFatSyntheticTest, FreedChainContinuesThroughTheFreeClustersOnly) {
    struct Case {
        std::string what;
        Fat16Builder volume;
        std::string expected;
        ErrorCode result;
    };
    std::vector<Case> cases = {
        {"all three free", ThreeClusterFile(),
         std::string(512, 'a') + std::string(512, 'b') + std::string(476, 'c'), 0},
        // Another file holds cluster 11 now: the deleted file went on around it.
        {"cluster 11 taken", ThreeClusterFile(),
         std::string(512, 'a') + std::string(512, 'c') + std::string(476, 'd'), 0},
        {"chain kept in the FAT", FragmentedFile(),
         std::string(512, 'a') + std::string(512, 'c') + std::string(476, 'e'), 0},
    };
    cases[1].volume.SetFat(11, kEndOfChain).FillCluster(13, 'd');
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fat16Builder& volume = c.volume;
        FatEngineRig rig;
        ASSERT_EQ(testing::ScanImage(rig, volume.image), 0);
        const auto tree = ListTree(rig.engine);
        ASSERT_EQ(tree.count("/!hree.bin"), 1u);
        Calls calls;
        ASSERT_EQ(rig.engine.SetCallbacks(nullptr, RecordRecover, &calls, 100), 0);
        const fs::path target = rig.temp / "three.bin";
        EXPECT_EQ(rig.engine.Recover(&tree.at("/!hree.bin").record, target, 0), c.result);
        EXPECT_EQ(ReadAll(target), c.expected);
        EXPECT_EQ(calls.finals, 1);
        EXPECT_EQ(calls.lastCode, c.result);
    }
}

// A FAT sector that cannot be read is not a run of free entries: the chain through it ends
// there instead of being guessed on through the clusters that follow.
TEST(FastFatSyntheticTest, UnreadableFatSectorEndsTheChain) {
    Fat16Builder volume;
    volume.RootEntry(0, FileEntry("KEPT    BIN", 10, 1536).Deleted());
    // Entry 10 lies in FAT sector 0, entries 2100 and 2200 in FAT sector 8.
    volume.SetFat(10, 2100).SetFat(2100, 2200).SetFat(2200, kEndOfChain);
    volume.FillCluster(10, 'a').FillCluster(2100, 'b').FillCluster(2101, 'x');
    volume.FillCluster(2200, 'c');
    auto device = volume.image.ToDevice();
    device->SetMaxReadBytes(512);
    device->AddBadRange((Fat16Builder::kFatLba + 8) * 512, 512);
    SectorSource source;
    OpenMemorySource(std::move(device), volume.image.size(), &source);
    FatEngineRig rig;
    ASSERT_EQ(rig.engine.OpenSource(std::move(source), 0, Fat16Builder::kSectors, 'T'), 0);
    ASSERT_EQ(rig.engine.Scan(""), 0);
    const auto tree = ListTree(rig.engine);
    ASSERT_EQ(tree.count("/!ept.bin"), 1u);
    const fs::path target = rig.temp / "kept.bin";
    EXPECT_EQ(rig.engine.Recover(&tree.at("/!ept.bin").record, target, 0), err::kHandleEof);
    EXPECT_EQ(ReadAll(target), std::string(512, 'a') + std::string(512, 'b'));
}

// A 12-bit entry that straddles a readable and an unreadable FAT sector is not read from half
// its bytes.
TEST(FastFatSyntheticTest, TwelveBitEntryAcrossAFailedSectorFails) {
    FatGeometry geometry;
    geometry.kind = FatKind::kFat12;
    geometry.sectorsPerCluster = 1;
    geometry.sectorsPerFat = 2;
    geometry.lastCluster = 600;
    testing::SyntheticImage fat(4 * 512, 0xFF);
    auto device = fat.ToDevice();
    device->SetMaxReadBytes(512);
    device->AddBadRange(512, 512);
    SectorSource source;
    OpenMemorySource(std::move(device), fat.size(), &source);
    FatTable table;
    table.Reset(geometry, 0);
    uint32_t value = 0;
    // Entry 340 lies in bytes 510-511, entry 341 in bytes 511-512.
    EXPECT_EQ(table.Entry(source, 340, &value), 0);
    EXPECT_EQ(value, 0xFFFu);
    EXPECT_EQ(table.Entry(source, 341, &value), err::kReadFault);
}

// A FAT32 volume whose FAT (17 MiB) is larger than the FAT window, as a sparse image file of
// 2 GiB: following a chain into the FAT's far end moves the window.
TEST(FastFatSyntheticTest, ChainsReachBeyondTheFirstFatWindow) {
    constexpr uint32_t kReserved = 32;
    constexpr uint32_t kFatSectors = 34000;
    constexpr uint32_t kClusters = kFatSectors * 128 - 2;
    constexpr uint32_t kFar = 4'300'000;
    constexpr uint64_t kTotal = kReserved + kFatSectors + uint64_t{kClusters};
    const auto clusterOffset = [](uint32_t cluster) {
        return (kReserved + kFatSectors + uint64_t{cluster} - 2) * 512;
    };
    FatEngineRig rig;
    const fs::path path = rig.temp / "fat32-large-fat.img";
    {
        std::ofstream out(path, std::ios::binary);
        const auto put = [&](uint64_t offset, std::span<const uint8_t> bytes) {
            out.seekp(static_cast<std::streamoff>(offset));
            out.write(reinterpret_cast<const char*>(bytes.data()),
                      static_cast<std::streamsize>(bytes.size()));
        };
        testing::SyntheticImage boot(512);
        boot.PutLe16(0x0B, 512).PutU8(0x0D, 1).PutLe16(0x0E, kReserved).PutU8(0x10, 1);
        boot.PutLe32(0x20, static_cast<uint32_t>(kTotal)).PutLe32(0x24, kFatSectors);
        boot.PutLe32(0x2C, 2).PutText(0x52, "FAT32   ").PutU8(0x1FE, 0x55).PutU8(0x1FF, 0xAA);
        put(0, boot.bytes());
        const auto fatEntry = [&](uint32_t cluster, uint32_t value) {
            testing::SyntheticImage entry(4);
            entry.PutLe32(0, value);
            put(uint64_t{kReserved} * 512 + uint64_t{cluster} * 4, entry.bytes());
        };
        fatEntry(0, 0x0FFFFFF8);
        fatEntry(1, 0x0FFFFFFF);
        fatEntry(2, 0x0FFFFFFF);
        fatEntry(10, kFar);
        fatEntry(kFar, 0x0FFFFFFF);
        put(clusterOffset(2), FileEntry("SPLIT   BIN", 10, 1024).Deleted().bytes());
        put(clusterOffset(10), std::vector<uint8_t>(512, 'a'));
        put(clusterOffset(kFar), std::vector<uint8_t>(512, 'z'));
        out.seekp(static_cast<std::streamoff>(kTotal * 512 - 1));
        out.put('\0');
    }
    ASSERT_EQ(rig.engine.OpenImage(path, 'L'), 0);
    ASSERT_EQ(rig.engine.Scan(""), 0);
    std::vector<FoundFile> root;
    ASSERT_EQ(rig.engine.ListChildren(nullptr, 0, &root), 0);
    ASSERT_EQ(root.size(), 1u);
    const fs::path target = rig.temp / "split.bin";
    ASSERT_EQ(rig.engine.Recover(&root[0], target, 0), 0);
    EXPECT_EQ(ReadAll(target), std::string(512, 'a') + std::string(512, 'z'));
}

TEST(FastFatSyntheticTest, CancelDuringACopyStopsWithoutAFinalCallback) {
    FatEngineRig rig;
    ASSERT_EQ(testing::ScanImage(rig, FragmentedFile().image), 0);
    const auto tree = ListTree(rig.engine);
    ASSERT_EQ(tree.count("/!hree.bin"), 1u);
    Calls calls;
    calls.cancelAt = 1;
    ASSERT_EQ(rig.engine.SetCallbacks(nullptr, RecordRecover, &calls, 100), 0);
    EXPECT_EQ(rig.engine.Recover(&tree.at("/!hree.bin").record, rig.temp / "three.bin", 0),
              RESULT_CANCELLED);
    EXPECT_EQ(calls.count, 1);
    EXPECT_EQ(calls.finals, 0);
}

// A disk that fills up mid-file: the copy stops at once and its final callback carries the
// write's error, so the file is counted as failed rather than silently short.
TEST(FastFatSyntheticTest, FailedWriteEndsTheCopyWithItsError) {
    if (!fs::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    FatEngineRig rig;
    ASSERT_EQ(testing::ScanImage(rig, FragmentedFile().image), 0);
    const auto tree = ListTree(rig.engine);
    ASSERT_EQ(tree.count("/!hree.bin"), 1u);
    Calls calls;
    ASSERT_EQ(rig.engine.SetCallbacks(nullptr, RecordRecover, &calls, 100), 0);
    const ErrorCode result = rig.engine.Recover(&tree.at("/!hree.bin").record, "/dev/full", 0);
    EXPECT_EQ(result, err::kDiskFull);
    EXPECT_EQ(calls.count, 1);
    EXPECT_EQ(calls.finals, 1);
    EXPECT_EQ(calls.lastCode, err::kDiskFull);
}

struct ProgressCall {
    int progress;
    int secondsLeft;
};

int RecordProgress(void* user, int progress, int, int secondsLeft, uint64_t, uint64_t, uint64_t,
                   int) {
    static_cast<std::vector<ProgressCall>*>(user)->push_back({progress, secondsLeft});
    return 0;
}

int RecordPercent(void* user, int percent, ErrorCode code) {
    static_cast<std::vector<std::pair<int, ErrorCode>>*>(user)->push_back({percent, code});
    return 0;
}

TEST(FastFatSyntheticTest, ScanReportsItsStartTheFolderPassAndItsEnd) {
    FatEngineRig rig;
    std::vector<ProgressCall> calls;
    ASSERT_EQ(rig.engine.SetCallbacks(RecordProgress, nullptr, &calls, 100), 0);
    ASSERT_EQ(testing::ScanImage(rig, DeletedFolderVolume().image), 0);
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].progress, 1);
    EXPECT_EQ(calls[0].secondsLeft, -1);
    EXPECT_EQ(calls[1].progress, 80);
    EXPECT_EQ(calls[1].secondsLeft, 10);
    EXPECT_EQ(calls[2].progress, 100);
    EXPECT_EQ(calls[2].secondsLeft, 0);
}

TEST(FastFatSyntheticTest, MissingArgumentsGive87) {
    FatEngineRig rig;
    ASSERT_EQ(testing::ScanImage(rig, DeletedFolderVolume().image), 0);
    std::vector<FoundFile> children;
    EXPECT_EQ(rig.engine.ListChildren(nullptr, 3, &children), err::kInvalidParameter);
    int count = 0;
    EXPECT_EQ(rig.engine.CountFiles(nullptr, 1, &count), err::kInvalidParameter);
    EXPECT_EQ(rig.engine.Recover(nullptr, rig.temp / "x", 0), err::kInvalidParameter);
    std::vector<std::pair<int, ErrorCode>> percents;
    std::string path;
    size_t bytes = 0;
    std::vector<uint8_t> buffer(16);
    EXPECT_EQ(
        rig.engine.ExtractForPreview(nullptr, &path, buffer, &bytes, RecordPercent, &percents),
        err::kInvalidParameter);
    EXPECT_EQ(percents, (std::vector<std::pair<int, ErrorCode>>{{100, err::kInvalidParameter}}));
}

int CancelScan(void*, int, int, int, uint64_t, uint64_t, uint64_t, int) {
    return RESULT_CANCELLED;
}

TEST(FastFatSyntheticTest, CancelAtTheFirstScanReportEndsTheScan) {
    FatEngineRig rig;
    ASSERT_EQ(rig.engine.SetCallbacks(CancelScan, nullptr, nullptr, 100), 0);
    EXPECT_EQ(testing::ScanImage(rig, ThreeClusterFile().image), RESULT_CANCELLED);
    EXPECT_EQ(rig.engine.GetItemCount(), 0u);
}

TEST(FastFatSyntheticTest, NextFreeExtentWalksTheAllocationMap) {
    // Clusters 2-9 hold one file, 20 and 6000 others, 5000 is marked bad; the rest is free.
    Fat16Builder volume;
    for (uint32_t cluster = 2; cluster < 9; ++cluster)
        volume.SetFat(cluster, static_cast<uint16_t>(cluster + 1));
    volume.SetFat(9, kEndOfChain).SetFat(20, kEndOfChain);
    volume.SetFat(5000, 0xFFF7).SetFat(6000, kEndOfChain);
    FatEngineRig rig;
    ASSERT_EQ(testing::ScanImage(rig, volume.image), 0);
    ASSERT_EQ(rig.engine.BuildAllocationMap(), 0);

    struct Step {
        uint64_t from;
        uint64_t start;
        uint64_t length;
    };
    const uint64_t data = Fat16Builder::kDataLba;
    const std::vector<Step> steps = {
        {0, data + 8, 10},                 // clusters 10-19
        {data + 8 + 10, data + 19, 4979},  // clusters 21-4999
        {data + 4998, data + 4999, 999},   // past the bad cluster: 5001-5999
        {data + 5998, data + 5999, 2128},  // cluster 6001 to the end of the volume
        {5, data + 8, 10},                 // inside the FAT: from the data area's start
        {data + 12, data + 12, 6},         // inside a free run
        {Fat16Builder::kSectors + 1, Fat16Builder::kSectors, 0},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.from);
        uint64_t sector = step.from;
        uint64_t length = 99;
        EXPECT_EQ(rig.engine.NextFreeExtent(&sector, &length), 1);
        EXPECT_EQ(sector, step.start);
        EXPECT_EQ(length, step.length);
    }
}

TEST(FastFatSyntheticTest, FullVolumeHasNoFreeExtent) {
    Fat16Builder volume;
    for (uint32_t cluster = 2; cluster <= 8128; ++cluster)
        volume.SetFat(cluster, kEndOfChain);
    FatEngineRig rig;
    ASSERT_EQ(testing::ScanImage(rig, volume.image), 0);
    ASSERT_EQ(rig.engine.BuildAllocationMap(), 0);
    uint64_t sector = 0;
    uint64_t length = 99;
    EXPECT_EQ(rig.engine.NextFreeExtent(&sector, &length), 1);
    EXPECT_EQ(length, 0u);
}

TEST(FastFatSyntheticTest, UnusableGeometryIsRefusedAndFindsNothing) {
    struct Case {
        std::string what;
        size_t offset;
        uint16_t value;
        bool word;
    };
    const std::vector<Case> cases = {
        {"zero bytes per sector", 0x0B, 0, true},
        {"520 bytes per sector", 0x0B, 520, true},
        {"zero sectors per cluster", 0x0D, 0, false},
        {"three sectors per cluster", 0x0D, 3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fat16Builder volume = ThreeClusterFile();
        if (c.word)
            volume.image.PutLe16(c.offset, c.value);
        else
            volume.image.PutU8(c.offset, static_cast<uint8_t>(c.value));
        FatEngineRig rig;
        EXPECT_EQ(rig.engine.OpenSource(volume.image.ToSource(), 0, volume.image.size() / 512, 'T'),
                  err::kInvalidParameter);
        // The scan reports why the volume cannot be read instead of an empty success.
        EXPECT_EQ(rig.engine.Scan(""), err::kInvalidParameter);
        EXPECT_EQ(rig.engine.GetItemCount(), 0u);
        EXPECT_TRUE(ListTree(rig.engine).empty());
        uint64_t sector = 0;
        uint64_t length = 99;
        EXPECT_EQ(rig.engine.BuildAllocationMap(), 0);
        rig.engine.NextFreeExtent(&sector, &length);
        EXPECT_EQ(length, 0u);
    }
}

// Folders nested 2000 deep, each holding a deleted file: finding the depth of each folder
// climbs only to a folder whose depth is known, not all the way to the root again.
TEST(FastFatSyntheticTest, DeepTreeCostsAFewReadsPerFolder) {
    constexpr uint32_t kFolders = 2000;
    constexpr uint16_t kFirst = 100;
    Fat16Builder volume;
    volume.RootEntry(0, FolderEntry("N          ", kFirst));
    for (uint32_t i = 0; i < kFolders; ++i) {
        const auto cluster = static_cast<uint16_t>(kFirst + i);
        volume.SetFat(cluster, kEndOfChain);
        volume.DotEntries(cluster, i == 0 ? uint16_t{0} : static_cast<uint16_t>(cluster - 1));
        volume.ClusterEntry(cluster, 2, FileEntry("GONE    TXT", 0, 0).Deleted());
        if (i + 1 < kFolders)
            volume.ClusterEntry(cluster, 3,
                                FolderEntry("N          ", static_cast<uint16_t>(cluster + 1)));
    }
    uint64_t reads = 0;
    SectorSource source;
    source.device = std::make_unique<CountingDevice>(volume.image.ToDevice(), &reads);
    source.sectorCount = Fat16Builder::kSectors;
    FatEngineRig rig;
    ASSERT_EQ(rig.engine.OpenSource(std::move(source), 0, Fat16Builder::kSectors, 'T'), 0);
    ASSERT_EQ(rig.engine.Scan(""), 0);
    EXPECT_EQ(rig.engine.GetItemCount(), 2u * kFolders);
    EXPECT_LT(reads, 10u * kFolders);
    std::vector<FoundFile> below;
    FoundFile deepest;
    deepest.locator = kFirst + kFolders - 1;
    ASSERT_EQ(rig.engine.ListChildren(&deepest, static_cast<int>(kFolders), &below), 0);
    ASSERT_EQ(below.size(), 1u);
    EXPECT_EQ(below[0].Name(), "!one.txt");
}

TEST(FastFatSyntheticTest, DamagedChainsAndFoldersEndInBoundedResults) {
    Fat16Builder volume;
    // A deleted file whose first cluster lies past the volume.
    volume.RootEntry(0, FileEntry("FAR     BIN", 0xFFF0, 5000).Deleted());
    // A deleted file whose chain loops between two clusters.
    volume.RootEntry(1, FileEntry("LOOP    BIN", 30, 100000).Deleted());
    volume.SetFat(30, 31).SetFat(31, 30).FillCluster(30, 'p').FillCluster(31, 'q');
    // A live folder whose chain loops and whose clusters never end the listing, holding a
    // subfolder entry that points back at the folder itself and one at the root.
    volume.RootEntry(2, FolderEntry("SELF       ", 40));
    volume.SetFat(40, 41).SetFat(41, 40);
    volume.DotEntries(40, 0);
    volume.ClusterEntry(40, 2, FolderEntry("ME         ", 40));
    volume.ClusterEntry(40, 3, FolderEntry("UP         ", 0));
    volume.ClusterEntry(40, 4, FileEntry("GONE    TXT", 50, 10).Deleted());
    for (size_t index = 5; index < 16; ++index)
        volume.ClusterEntry(40, index, FileEntry("FILLER  TXT", 0, 0));
    for (size_t index = 0; index < 16; ++index)
        volume.ClusterEntry(41, index, FileEntry("FILLER  TXT", 0, 0));
    // A folder whose ".." names itself.
    volume.RootEntry(3, FolderEntry("RING       ", 60));
    volume.SetFat(60, kEndOfChain);
    volume.DotEntries(60, 60);
    volume.ClusterEntry(60, 2, FileEntry("RINGED  TXT", 61, 10).Deleted());

    FatEngineRig rig;
    ASSERT_EQ(testing::ScanImage(rig, volume.image), 0);
    const auto tree = ListTree(rig.engine);
    ASSERT_EQ(tree.count("/!ar.bin"), 1u);
    ASSERT_EQ(tree.count("/!oop.bin"), 1u);
    EXPECT_EQ(tree.count("/self/!one.txt"), 1u);
    EXPECT_EQ(tree.count("/ring/!inged.txt"), 1u);
    // The looping folder is listed once: four files and the two folders above them.
    EXPECT_EQ(rig.engine.GetItemCount(), 6u);

    Calls calls;
    ASSERT_EQ(rig.engine.SetCallbacks(nullptr, RecordRecover, &calls, 100), 0);
    const fs::path far = rig.temp / "far.bin";
    EXPECT_EQ(rig.engine.Recover(&tree.at("/!ar.bin").record, far, 0), err::kHandleEof);
    EXPECT_EQ(fs::file_size(far), 0u);
    const fs::path loop = rig.temp / "loop.bin";
    // A chain that comes back on itself keeps each cluster once and says the file is not whole.
    EXPECT_EQ(rig.engine.Recover(&tree.at("/!oop.bin").record, loop, 0), err::kHandleEof);
    EXPECT_EQ(ReadAll(loop), std::string(512, 'p') + std::string(512, 'q'));
    EXPECT_EQ(calls.finals, 2);
}

TEST(FastFatSyntheticTest, TruncatedImagesGiveAnErrorOrAnEmptyResult) {
    const Fat16Builder volume = DeletedFolderVolume();
    struct Case {
        uint64_t bytes;
        ErrorCode open;
        size_t listed;
    };
    // Cut inside the boot sector's 4096 bytes, inside the FAT, inside the root directory, before
    // the folder's cluster, and after the first file's data but before the second's.
    for (const Case c : {Case{2000, err::kInvalidParameter, 0}, Case{20 * 512, 0, 0},
                         Case{40 * 512, 0, 0}, Case{67 * 512, 0, 0}, Case{70 * 512, 0, 3}}) {
        SCOPED_TRACE(c.bytes);
        testing::SyntheticImage cut(c.bytes);
        cut.Put(0, volume.image.bytes().first(c.bytes));
        FatEngineRig rig;
        EXPECT_EQ(rig.engine.OpenSource(cut.ToSource(), 0, c.bytes / 512, 'T'), c.open);
        EXPECT_EQ(rig.engine.Scan(""), c.open);
        const auto tree = ListTree(rig.engine);
        EXPECT_EQ(tree.size(), c.listed);
        if (c.listed == 0)
            continue;
        EXPECT_EQ(rig.engine.Recover(&tree.at("/!ld/read me.txt").record, rig.temp / "a", 0), 0);
        // The second file's cluster lies past the end of the source.
        EXPECT_EQ(rig.engine.Recover(&tree.at("/!ld/\xc3\xbc"
                                              "ber.txt")
                                          .record,
                                     rig.temp / "b", 0),
                  err::kHandleEof);
    }
}

}  // namespace
}  // namespace torvane
