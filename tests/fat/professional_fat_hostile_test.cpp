// The lost-directory engine on input no real volume holds: random sectors, damaged folder
// starts, more directory-looking sectors than it keeps, files that run past the disk's end.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "disk/fat_directory_entry.h"
#include "disk/sector_source.h"
#include "fat/professional_fat_recovery.h"
#include "fat_entry_builder.h"
#include "platform/path.h"
#include "professional_fat_rig.h"
#include "support/engine_tree.h"

namespace torvane {
namespace {

namespace fs = std::filesystem;
using testing::FatEntryBuilder;
using testing::JoinEntries;

constexpr size_t kSector = 512;

void OpenOnBytes(testing::ProFatRig& rig, const std::vector<uint8_t>& bytes) {
    SectorSource source;
    OpenMemorySource(std::make_unique<MemorySectorDevice>(bytes), bytes.size(), &source);
    ASSERT_EQ(rig.engine.OpenSource(std::move(source), 0, bytes.size() / kSector, 'H'), 0);
    ASSERT_EQ(rig.engine.BeginSearch(""), 0);
    ASSERT_EQ(rig.engine.ReadOwnBootSector(), 0);
}

// The first sector of folder `cluster` below `parent`, holding `entries` after "." and "..".
std::vector<uint8_t> FolderStart(uint16_t cluster, uint16_t parent,
                                 std::initializer_list<FatEntryBuilder> entries) {
    std::vector<uint8_t> bytes = JoinEntries(
        {FatEntryBuilder().Name(".          ").Attributes(0x10).Size(0).Cluster(0, cluster),
         FatEntryBuilder().Name("..         ").Attributes(0x10).Size(0).Cluster(0, parent)});
    const auto rest = JoinEntries(entries);
    bytes.insert(bytes.end(), rest.begin(), rest.end());
    bytes.resize(kSector, 0);
    return bytes;
}

struct FinalCall {
    int progress = 0;
    ErrorCode code = 0;
};
int RecordFinal(void* user, int progress, int, ErrorCode code, const char*) {
    if (progress == 100)
        *static_cast<FinalCall*>(user) = {progress, code};
    return 0;
}

// Before a search there is no log: the listings find nothing, and the slots that need the log
// say so instead of answering as if it were empty.
TEST(ProfessionalFatHostileTest, SlotsBeforeASearch) {
    testing::ProFatRig rig;
    const FoundFile item;
    std::string path;
    std::vector<FoundFile> found;
    int count = -1;
    EXPECT_EQ(rig.engine.GetFolderPath(&item, &path), err::kInvalidParameter);
    EXPECT_EQ(rig.engine.SetFindCallback(nullptr, nullptr), err::kInvalidParameter);
    EXPECT_EQ(rig.engine.FindByType("*.txt", &found), 0);
    EXPECT_EQ(rig.engine.ListChildren(nullptr, 0, &found), 0);
    EXPECT_EQ(rig.engine.CountFiles(nullptr, 0, &count), 0);
    EXPECT_TRUE(found.empty());
    EXPECT_EQ(count, 0);
    EXPECT_EQ(rig.engine.GetItemCount(), 0u);
}

// A folder start whose last entries open a long name, continued by a directory sector handed
// over before it: without a layout any such sector continues it, under a layout only the first
// sector of the folder's next cluster does.
TEST(ProfessionalFatHostileTest, LongNameOfAStartGoesOnInAPendingSector) {
    const uint8_t checksum = FatLongNameChecksum(FatEntryBuilder().bytes());
    const std::string x13(13, 'x');
    struct Case {
        std::string what;
        bool underLayout;
        uint8_t tailSequence;
        uint8_t tailChecksum;
        std::vector<uint8_t> pending;
        std::string name;
        bool joined = true;
    };
    const std::vector<Case> cases = {
        {"long-name part first", false, 0x42, checksum,
         JoinEntries({FatEntryBuilder().LongName(0x01, checksum), FatEntryBuilder()}, kSector),
         x13 + x13},
        {"short entry first", false, 0x41, checksum, JoinEntries({FatEntryBuilder()}, kSector),
         x13},
        {"deleted entry first", false, 0x41, checksum,
         JoinEntries({FatEntryBuilder().Deleted()}, kSector), x13},
        {"short entry of another name", false, 0x41, static_cast<uint8_t>(checksum + 1),
         JoinEntries({FatEntryBuilder()}, kSector), "readme.txt", false},
        {"the folder's next cluster", true, 0x42, checksum,
         JoinEntries({FatEntryBuilder().LongName(0x01, checksum), FatEntryBuilder()}, kSector),
         x13 + x13},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // One sector per cluster, data area at sector 5 under a layout, at 12 without: the
        // open name lies in folder 7 at sector 10, or folder 10 at sector 20.
        const uint16_t folder = c.underLayout ? 7 : 10;
        const uint64_t folderLba = c.underLayout ? 10 : 20;
        std::vector<uint8_t> start = FolderStart(folder, 0, {});
        for (size_t entry = 2; entry < 15; ++entry) {
            const std::string name = "A" + std::to_string(10 + entry) + "     TXT";
            const auto bytes = FatEntryBuilder().Name(name).bytes();
            std::copy(bytes.begin(), bytes.end(), start.begin() + entry * 32);
        }
        const auto tail = FatEntryBuilder().LongName(c.tailSequence, c.tailChecksum).bytes();
        std::copy(tail.begin(), tail.end(), start.end() - 32);

        testing::ProFatRig rig;
        OpenOnBytes(rig, std::vector<uint8_t>(64 * kSector, 0));
        if (c.underLayout) {
            rig.engine.OnDirectorySector(c.pending, 11);  // cluster 8
            rig.engine.OnDirectoryStart(FolderStart(5, 0, {}), 8);
            rig.engine.OnDirectoryStart(start, folderLba);
        } else {
            rig.engine.OnDirectorySector(c.pending, 3);
            rig.engine.OnDirectoryStart(start, folderLba);
            rig.engine.OnDirectoryStart(FolderStart(12, 0, {}), 22);
        }
        ASSERT_EQ(rig.engine.FinishSearch(), 0);
        ASSERT_EQ(rig.engine.Layouts().size(), 1u);
        EXPECT_EQ(rig.engine.Layouts()[0], (FatLayout{1, c.underLayout ? 5u : 12u, 0}));
        const auto tree = testing::ListTree(rig.engine);
        const std::string lost = "/LostFolder" + std::to_string(folder) + "/";
        EXPECT_EQ(tree.count(lost + c.name), c.joined ? 1u : 0u) << c.name;
        EXPECT_EQ(tree.count(lost + "a14.txt"), 1u);
    }
}

// Random sectors, and folder starts whose entries are random, handed over in every way the
// deep engine could: nothing crashes, every record listed is this engine's, and every copy
// stays in its target folder and ends with a result.
TEST(ProfessionalFatHostileTest, RandomSectorsAndDamagedStarts) {
    std::mt19937 random(7);
    std::vector<uint8_t> disk(2048 * kSector);
    for (auto& byte : disk)
        byte = static_cast<uint8_t>(random());
    // Folder starts at regular places, so layouts get solved and their ".." entries read.
    for (uint16_t i = 0; i < 64; ++i) {
        auto start = FolderStart(static_cast<uint16_t>(10 + i * 3), static_cast<uint16_t>(10 + i),
                                 {FatEntryBuilder().Cluster(0, static_cast<uint16_t>(11 + i * 3))});
        for (size_t at = 96; at < kSector; ++at)
            start[at] = static_cast<uint8_t>(random());
        std::copy(start.begin(), start.end(), disk.begin() + (100 + i * 24) * kSector);
    }
    testing::ProFatRig rig;
    OpenOnBytes(rig, disk);
    for (uint64_t lba = 0; lba < disk.size() / kSector; ++lba) {
        const std::span<const uint8_t> sector(disk.data() + lba * kSector, kSector);
        rig.engine.OnDirectoryStart(sector, lba);
        rig.engine.OnDirectorySector(sector, lba);
        rig.engine.OnDirectorySector(sector.first(lba % kSector), lba);
    }
    ASSERT_EQ(rig.engine.FinishSearch(), 0);
    EXPECT_FALSE(rig.engine.Layouts().empty());

    FinalCall final;
    ASSERT_EQ(rig.engine.SetCallbacks(nullptr, RecordFinal, &final, 100), 0);
    const fs::path out = rig.temp / "out";
    const auto tree = testing::ListTree(rig.engine);
    ASSERT_FALSE(tree.empty());
    for (const auto& [path, item] : tree) {
        SCOPED_TRACE(path);
        EXPECT_EQ(item.record.engineKind, engine_kind::kProfessionalFat);
        if (item.record.isFolder)
            continue;
        final = {};
        const ErrorCode code =
            rig.engine.Recover(&item.record, out / SafeComponentName(item.record.Name()), 0);
        EXPECT_EQ(final.progress, 100);
        EXPECT_EQ(final.code, code);
    }
    for (const auto& entry : fs::recursive_directory_iterator(rig.temp.path()))
        EXPECT_TRUE(IsWithinFolder(rig.temp.path(), entry.path())) << entry.path();
}

// A disk full of sectors that look like directory entries but that no layout places: the engine
// keeps a bounded amount of them, says how many it left out, and still finishes.
TEST(ProfessionalFatHostileTest, UnplacedDirectorySectorsAreBounded) {
    const auto sector =
        JoinEntries({FatEntryBuilder(), FatEntryBuilder().Name("OTHER   TXT")}, kSector);
    ASSERT_TRUE(IsFatDirectorySector(sector));
    testing::ProFatRig rig;
    OpenOnBytes(rig, std::vector<uint8_t>(64 * kSector, 0));
    const uint64_t sectors = (64u << 20) / kSector;  // 64 MiB worth
    for (uint64_t lba = 1000; lba < 1000 + sectors; ++lba)
        rig.engine.OnDirectorySector(sector, lba);
    EXPECT_GT(rig.engine.DroppedCount(), 0u);
    EXPECT_EQ(rig.engine.FinishSearch(), 0);
}

// On a volume with its own boot sector, more directory sectors at its cluster starts than the
// engine keeps for the end of the search: the first ones wait, the rest are read at once with
// the own layout, and none is lost.
TEST(ProfessionalFatHostileTest, DeferredDirectorySectorsAreBounded) {
    testing::ProFatRig rig;
    const fs::path image = rig.temp / "fat32.img";
    ASSERT_TRUE(testing::MakeFatVolume(image, 33 * 1024, 32, 1, {}));
    ASSERT_EQ(rig.engine.OpenImage(image, 'H'), 0);
    ASSERT_EQ(rig.engine.BeginSearch(""), 0);
    ASSERT_EQ(rig.engine.ReadOwnBootSector(), 0);
    ASSERT_EQ(rig.engine.Layouts().size(), 1u);
    const FatLayout own = rig.engine.Layouts()[0];
    const auto sector = JoinEntries({FatEntryBuilder().Name("OTHER   TXT")}, kSector);
    const uint32_t firstCluster = 10;
    const uint32_t clusters = (16u << 20) / kSector + 16;  // 16 MiB worth and some more
    for (uint32_t cluster = firstCluster; cluster < firstCluster + clusters; ++cluster)
        rig.engine.OnDirectorySector(sector, FatLayoutClusterSector(own, cluster));
    ASSERT_EQ(rig.engine.FinishSearch(), 0);
    EXPECT_EQ(rig.engine.DroppedCount(), 0u);
    const auto tree = testing::ListTree(rig.engine);
    for (const uint32_t cluster : {firstCluster, firstCluster + clusters - 1})
        EXPECT_EQ(tree.count("/LostFolder" + std::to_string(cluster) + "/other.txt"), 1u)
            << cluster;
}

// Two folder starts give the layout (one sector per cluster, data area at sector 7); the file
// of the first one waits for it. Its size reaches past the disk's end: the copy keeps what
// there is and ends with an error in its last callback.
TEST(ProfessionalFatHostileTest, CopyPastTheDiskEndFails) {
    std::vector<uint8_t> disk(64 * kSector, 0);
    const auto first = FolderStart(5, 0, {FatEntryBuilder().Cluster(0, 6).Size(1 << 20)});
    const auto second = FolderStart(7, 0, {});
    std::copy(first.begin(), first.end(), disk.begin() + 10 * kSector);
    std::fill_n(disk.begin() + 11 * kSector, kSector, 0xAB);  // cluster 6
    std::copy(second.begin(), second.end(), disk.begin() + 12 * kSector);
    testing::ProFatRig rig;
    OpenOnBytes(rig, disk);
    rig.engine.OnDirectoryStart(std::span(disk).subspan(10 * kSector, kSector), 10);
    EXPECT_TRUE(rig.engine.Layouts().empty());
    rig.engine.OnDirectoryStart(std::span(disk).subspan(12 * kSector, kSector), 12);
    ASSERT_EQ(rig.engine.Layouts().size(), 1u);
    EXPECT_EQ(rig.engine.Layouts()[0], (FatLayout{1, 7, 0}));
    ASSERT_EQ(rig.engine.FinishSearch(), 0);

    const auto tree = testing::ListTree(rig.engine);
    const auto file = tree.find("/LostFolder5/readme.txt");
    ASSERT_NE(file, tree.end());
    EXPECT_EQ(file->second.record.locator, 6u);
    FinalCall final;
    ASSERT_EQ(rig.engine.SetCallbacks(nullptr, RecordFinal, &final, 100), 0);
    const fs::path target = rig.temp / "readme.txt";
    EXPECT_NE(rig.engine.Recover(&file->second.record, target, 0), 0);
    EXPECT_EQ(final.progress, 100);
    EXPECT_NE(final.code, 0);
    const auto copied = testing::ReadWholeFile(target);
    ASSERT_GE(copied.size(), kSector);
    EXPECT_EQ(copied[0], 0xAB);
}

}  // namespace
}  // namespace torvane
