// Layouts solved from two directory starts, and the tests that tell a directory start and a
// directory sector from other data, on sectors of a real volume and patched copies of them.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "disk/fat_directory_entry.h"
#include "fat/professional_fat_recovery.h"
#include "platform/binary.h"
#include "professional_fat_rig.h"

namespace torvane {
namespace {

// Clusters are numbered from 2, so two cluster and sector pairs fix a layout: the sector distance
// over the cluster distance is the cluster size, and going back clusterA - 2 clusters from sectorA
// reaches the data start. A nullopt in `expected` means the pairs must be refused.
TEST(ProfessionalFatLayoutTest, SolvedFromTwoDirectoryStarts) {
    struct Case {
        std::string what;
        uint32_t clusterA;
        uint64_t sectorA;
        uint32_t clusterB;
        uint64_t sectorB;
        uint64_t partitionStart;
        std::optional<FatLayout> expected;
    };
    // In the first row 80 sectors over 10 clusters give 8, and 20800 - 98 * 8 = 20016. Among the
    // refusals, 85 / 10 leaves a remainder, 60 / 10 is 6, and cluster 1000 at sector 100 would
    // need 7984 sectors in front of it.
    const std::vector<Case> cases = {
        {"8 sectors per cluster", 100, 20800, 110, 20880, 0, FatLayout{8, 20016, 0}},
        {"the starts in the other order", 110, 20880, 100, 20800, 0, FatLayout{8, 20016, 0}},
        {"relative to the partition start", 100, 20800, 110, 20880, 2048,
         FatLayout{8, 20016 - 2048, 2048}},
        {"one sector per cluster", 2, 5000, 3, 5001, 0, FatLayout{1, 5000, 0}},
        {"128 sectors per cluster", 3, 1128, 4, 1256, 0, FatLayout{128, 1000, 0}},
        {"not a whole quotient", 100, 20800, 110, 20885, 0, std::nullopt},
        {"quotient not a power of two", 100, 20800, 110, 20860, 0, std::nullopt},
        {"quotient above 128", 100, 20800, 101, 21056, 0, std::nullopt},
        {"equal sectors", 100, 20800, 110, 20800, 0, std::nullopt},
        {"larger cluster at the smaller sector", 110, 20800, 100, 20880, 0, std::nullopt},
        {"equal clusters", 100, 20800, 100, 20880, 0, std::nullopt},
        {"data area before sector 0", 1000, 100, 1010, 180, 0, std::nullopt},
        {"data area before the partition", 100, 20800, 110, 20880, 30000, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SolveFatLayout(c.clusterA, c.sectorA, c.clusterB, c.sectorB, c.partitionStart),
                  c.expected)
            << c.what;
    }
}

// A folder's first sector on a volume mkfs.fat and mtools made, and copies of it with one fault.
TEST(ProfessionalFatLayoutTest, DirectoryTestsOnRealSectors) {
    testing::TempDir folder;
    const auto image = folder / "volume.img";
    // 40000 KiB in 512-byte clusters stays above the 65525 clusters FAT32 needs, and one sector
    // per cluster lets cluster numbers be used as sector offsets below.
    ASSERT_TRUE(
        testing::MakeFatVolume(image, 40000, 32, 1,
                               {{"/Folder", true, {}},
                                {"/Folder/FIRST.TXT", false, testing::FileContents(1, 600)},
                                {"/Folder/SECOND.TXT", false, testing::FileContents(2, 600)}}));
    const auto bytes = testing::ReadWholeFile(image);
    const std::span<const uint8_t> boot(bytes.data(), 512);
    // Reserved sectors plus FAT copies times sectors per FAT. The entry read next has index 1
    // because the long-name part of "Folder" takes index 0.
    const uint64_t dataStart =
        LoadLe16(boot, 0x0E) + uint64_t{LoadU8(boot, 0x10)} * LoadLe32(boot, 0x24);
    // The root folder (cluster 2) holds /Folder; its first cluster follows.
    const uint32_t cluster = FatEntry(std::span(bytes).subspan(dataStart * 512), 1).FirstCluster();
    // Cluster 2 lies at dataStart itself, hence the - 2: cluster 3 is sector dataStart + 1.
    const std::vector<uint8_t> start(bytes.begin() + (dataStart + cluster - 2) * 512,
                                     bytes.begin() + (dataStart + cluster - 1) * 512);
    ASSERT_TRUE(StartsWithDotPair(start));
    // The same entries without the pair: what a later sector of a folder looks like.
    std::vector<uint8_t> later(start.begin() + 64, start.end());
    // Without the two 32-byte entries 448 bytes remain; the zeros restore a full sector.
    later.resize(512, 0);
    ASSERT_TRUE(IsFatDirectorySector(later));

    struct Case {
        std::string what;
        std::vector<uint8_t> sector;
        bool dotPair;
        bool directory;
    };
    // Takes the sector by value, so `start` and `later` stay intact for the other rows.
    auto patched = [](std::vector<uint8_t> sector, size_t offset, std::vector<uint8_t> with) {
        std::copy(with.begin(), with.end(), sector.begin() + static_cast<std::ptrdiff_t>(offset));
        return sector;
    };
    // The first half of a real entry, name and attribute included, fills both halves of all 16
    // slots.
    std::vector<uint8_t> repeating(512);
    for (size_t i = 0; i < repeating.size(); ++i)
        repeating[i] = later[i % 16];
    // Offset 11 is the attribute byte, and 0x20 there clears the folder bit; 0x1C is the size
    // field, which is zero in a folder's entry. Byte 500 falls in slot 15, long after the first
    // zero entry. A damaged pair must fail both tests, not pass as a later sector.
    const std::vector<Case> cases = {
        {"folder start", start, true, false},
        {"entries, then zeros", later, false, true},
        {"'..' entry renamed", patched(start, 32, {'X', 'X'}), false, false},
        {"'.' entry without the folder bit", patched(start, 11, {0x20}), false, false},
        {"'..' entry with a size", patched(start, 32 + 0x1C, {1}), false, false},
        {"first entry zero", patched(later, 0, {0}), false, false},
        {"a byte after the end of the entries", patched(later, 500, {0x41}), false, false},
        {"a repeating 16-byte pattern", repeating, false, false},
        {"unpaired double-byte character", patched(later, 1, {0x81, 'A'}), false, false},
        {"paired double-byte character", patched(later, 1, {0x81, 0x82}), false, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(StartsWithDotPair(c.sector), c.dotPair) << c.what;
        EXPECT_EQ(IsFatDirectorySector(c.sector), c.directory) << c.what;
    }
}

}  // namespace
}  // namespace torvane
