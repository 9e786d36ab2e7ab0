#include "disk/fat_directory_sector.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "disk/fat_directory_entry.h"
#include "fat_entry_builder.h"
#include "platform/binary.h"
#include "support/fixture_manifest.h"

namespace torvane {
namespace {

using testing::FatDate;
using testing::FatEntryBuilder;
using testing::FatTime;
using testing::JoinEntries;

// Also the sector size assumed for the images; the boot sector's own value is not read.
constexpr size_t kSector = 512;

FatEntryBuilder File(std::string_view name) {
    return FatEntryBuilder().Name(name);
}
// The checksum comes from `shortName`, which must have at least 11 bytes. Passing another name
// than that of the short entry behind the part makes a part that does not belong to it.
FatEntryBuilder LongPart(uint8_t sequence, std::string_view shortName) {
    return FatEntryBuilder().LongName(
        sequence,
        FatLongNameChecksum(std::span(reinterpret_cast<const uint8_t*>(shortName.data()), 11)));
}

// 16 bytes that, repeated, form an entry passing every other check: a live archive file named
// "A2A2XXA0A2Y" with valid dates, a creation time and a size.
std::vector<uint8_t> RepeatingPattern() {
    // The explicit lengths, 13 and 3, keep the zero byte that would otherwise end the second
    // literal. The space lands at offset 11, the attribute byte, where 0x20 is the archive bit.
    const std::string pattern = std::string("A2A2XXA0A2Y\x20X", 13) + std::string("\0A0", 3);
    std::vector<uint8_t> sector;
    // 32 copies fill the sector exactly, so the two halves of an entry are identical and all 16
    // entries are the same.
    while (sector.size() < kSector)
        sector.insert(sector.end(), pattern.begin(), pattern.end());
    return sector;
}

struct SectorCase {
    std::string what;
    // Need not be a full sector: one row has 31 bytes, less than an entry, and is accepted because
    // there is nothing in it to refute.
    std::vector<uint8_t> sector;
    bool accepted;
};

std::vector<SectorCase> SectorCases() {
    std::vector<uint8_t> trailingGarbage = JoinEntries({File("README  TXT")}, kSector);
    // The entry fills bytes 0 to 31 and the zero at byte 32 ends the directory. Byte 100 lies in
    // the fourth slot, behind that end, where everything should be zero.
    trailingGarbage[100] = 0x55;
    std::vector<uint8_t> fullOfFiles;
    // 16 entries of 32 bytes fill 512 bytes, so this sector has no end mark. The names run from
    // FILE10 to FILE25.
    for (int i = 0; i < 16; ++i) {
        const auto entry = File("FILE" + std::to_string(10 + i) + "  TXT").bytes();
        fullOfFiles.insert(fullOfFiles.end(), entry.begin(), entry.end());
    }
    const std::vector<uint8_t> zeros(kSector, 0);
    // Bytes from 0x80 up must come in pairs, as in double-byte character sets: 0x82 0xA0 passes,
    // even across name and extension, but a high byte followed by an ASCII letter fails. Some
    // literals are split because a hex escape would otherwise swallow a following B or E as
    // another digit. A deleted short entry has lost its first byte to the 0xE5 marker, so its
    // long-name checksum can no longer be compared and a foreign one is accepted.
    return {
        {"live entries, then the end of the directory",
         JoinEntries({File("README  TXT"), File("NOTES   TXT")}, kSector), true},
        {"a sector full of entries", fullOfFiles, true},
        {"less than one entry", std::vector<uint8_t>(31, 0xAB), true},
        {"a sector of zeros", zeros, false},
        {"bytes after the end of the directory", trailingGarbage, false},
        {"a repeating 16-byte pattern", RepeatingPattern(), false},
        {"an implausible entry", JoinEntries({File("README  TXT").Attributes(0)}, kSector), false},
        {"volume label without creation time",
         JoinEntries({FatEntryBuilder()
                          .Name("TORVANE    ")
                          .Attributes(0x08)
                          .Size(0)
                          .Cluster(0, 0)
                          .Created(FatDate(2023, 1, 1), 0)},
                     kSector),
         true},
        {"file created at midnight (creation time 0)",
         JoinEntries({File("README  TXT").Created(FatDate(2023, 1, 1), 0)}, kSector), false},
        {"space inside the name", JoinEntries({File("READ ME TXT")}, kSector), false},
        {"space inside the extension", JoinEntries({File("README  T T")}, kSector), false},
        {"name without extension", JoinEntries({File("MAKEFILE   ")}, kSector), true},
        {"double-byte pair in the name",
         JoinEntries({File("A\x82\xA0"
                           "BCDE TXT")},
                     kSector),
         true},
        {"double-byte pair across name and extension",
         JoinEntries({File("ABCDEFG\x82\xA0XT")}, kSector), true},
        {"unpaired 0x80 byte",
         JoinEntries({File("A\x80"
                           "BCDEF TXT")},
                     kSector),
         false},
        {"unpaired high byte at position 9", JoinEntries({File("ABCDEFGHT\x81T")}, kSector), false},
        {"deleted entry: the 0xE5 marker needs no partner",
         JoinEntries({File("README  TXT").Deleted()}, kSector), true},
        {"live entry starting with an unpaired high byte",
         JoinEntries({File("\x81"
                           "EADME  TXT")},
                     kSector),
         false},
        // Long names.
        {"long name with its short entry",
         JoinEntries(
             {LongPart(0x42, "LONGNA~1TXT"), LongPart(0x01, "LONGNA~1TXT"), File("LONGNA~1TXT")},
             kSector),
         true},
        {"long name whose checksum does not match",
         JoinEntries({LongPart(0x41, "OTHER~1 TXT"), File("LONGNA~1TXT")}, kSector), false},
        {"long name parts with different checksums",
         JoinEntries(
             {LongPart(0x42, "OTHER~1 TXT"), LongPart(0x01, "LONGNA~1TXT"), File("LONGNA~1TXT")},
             kSector),
         false},
        {"long name before a deleted short entry",
         JoinEntries({LongPart(0x41, "OTHER~1 TXT"), File("LONGNA~1TXT").Deleted()}, kSector),
         true},
        // The rest of the sequence lies in the next sector of the directory.
        {"long name running to the end of the sector",
         [] {
             // One short entry and 15 parts make 16 entries, a full sector. The short entry that
             // closes the name is not in it, so the parts can be compared only with one another.
             auto sector = JoinEntries({File("README  TXT")});
             for (int i = 0; i < 15; ++i) {
                 const auto part = LongPart(static_cast<uint8_t>(15 - i), "LONGNA~1TXT").bytes();
                 sector.insert(sector.end(), part.begin(), part.end());
             }
             return sector;
         }(),
         true},
        {"long name running to the end of the sector with a foreign part",
         [] {
             auto sector = JoinEntries({File("README  TXT")});
             for (int i = 0; i < 15; ++i) {
                 // i == 9 is part 6, in the middle of the run. Its differing checksum must be
                 // noticed although no short entry follows.
                 const auto part =
                     LongPart(static_cast<uint8_t>(15 - i), i == 9 ? "OTHER~1 TXT" : "LONGNA~1TXT")
                         .bytes();
                 sector.insert(sector.end(), part.begin(), part.end());
             }
             return sector;
         }(),
         false},
        {"long name broken by the end of the directory",
         JoinEntries({LongPart(0x41, "LONGNA~1TXT")}, kSector), false},
    };
}

TEST(FatDirectorySectorTest, SyntheticSectors) {
    for (const auto& c : SectorCases()) {
        EXPECT_EQ(IsFatDirectorySector(c.sector), c.accepted) << c.what;
    }
}

// A long-name sequence may use at most 18 entries after its first one within the sector.
TEST(FatDirectorySectorTest, LongNameReach) {
    // With 18 parts, 17 more parts and the short entry follow the first, 18 entries in all. With
    // 19 parts it is 19, one too far.
    for (int parts : {18, 19}) {
        std::vector<uint8_t> sector;
        for (int part = parts; part >= 1; --part) {
            // The sequence is stored backwards, so the highest number comes first and carries the
            // 0x40 bit: for 18 parts the first byte is 0x40 | 18 = 0x52.
            const uint8_t sequence = static_cast<uint8_t>(part == parts ? (0x40 | part) : part);
            // Sequence numbers above 18 are implausible in live entries; mark those deleted.
            const auto entry = LongPart(part > 18 ? 0xE5 : sequence, "LONGNA~1TXT").bytes();
            sector.insert(sector.end(), entry.begin(), entry.end());
        }
        const auto shortEntry = File("LONGNA~1TXT").bytes();
        sector.insert(sector.end(), shortEntry.begin(), shortEntry.end());
        // The entries take 608 or 640 bytes, more than 512, so the sector is 1024 bytes here. The
        // added zeros mark the end of the directory.
        sector.resize(1024, 0);
        EXPECT_EQ(IsFatDirectorySector(sector), parts == 18) << parts << " parts";
    }
}

// Sectors of the real volumes that mkfs.fat and mtools wrote.
class FatImageSectorTest : public ::testing::TestWithParam<const char*> {
  protected:
    // Loads the image and derives the layout from its boot sector. The fatal assertions stop a
    // test whose image is missing or too short before it reads from it.
    void SetUp() override {
        std::ifstream in(testing::FixtureImagePath(GetParam()), std::ios::binary);
        ASSERT_TRUE(in) << testing::FixtureImagePath(GetParam());
        in.seekg(0, std::ios::end);
        image_.resize(static_cast<size_t>(in.tellg()));
        in.seekg(0);
        in.read(reinterpret_cast<char*>(image_.data()),
                static_cast<std::streamsize>(image_.size()));
        ASSERT_TRUE(in);
        ASSERT_GE(image_.size(), 64 * kSector);
        const std::span<const uint8_t> boot(image_.data(), kSector);
        sectorsPerCluster_ = LoadU8(boot, 0x0D);
        const uint32_t reserved = LoadLe16(boot, 0x0E);
        const uint32_t fats = LoadU8(boot, 0x10);
        const uint32_t rootEntries = LoadLe16(boot, 0x11);
        // FAT32 leaves the 16-bit FAT size at 0 and stores the size in a 32-bit field instead.
        const uint32_t fatSize = LoadLe16(boot, 0x16) ? LoadLe16(boot, 0x16) : LoadLe32(boot, 0x24);
        fatStart_ = reserved;
        rootEntries_ = rootEntries;
        // Clusters start after the reserved sectors, the FAT copies and the fixed root directory.
        // For example, 512 root entries of 32 bytes take 32 sectors; FAT32 has no such entries and
        // adds 0.
        dataStart_ = reserved + fats * fatSize + rootEntries * 32 / kSector;
        const uint64_t totalSectors =
            LoadLe16(boot, 0x13) ? LoadLe16(boot, 0x13) : LoadLe32(boot, 0x20);
        const uint64_t clusters = (totalSectors - dataStart_) / sectorsPerCluster_;
        // Volumes with a 16-bit FAT size are told apart by cluster count alone: fewer than 4085
        // means FAT12.
        fatBits_ = LoadLe16(boot, 0x16) == 0 ? 32 : clusters < 4085 ? 12 : 16;
        // Must come last: on FAT32 the root is an ordinary cluster chain, and ClusterSector needs
        // dataStart_ and sectorsPerCluster_.
        rootSector_ = rootEntries ? reserved + fats * fatSize : ClusterSector(LoadLe32(boot, 0x2C));
    }

    // Data clusters are numbered from 2, so `cluster` must be at least 2 or the subtraction wraps.
    // With 4 sectors per cluster, cluster 5 starts 12 sectors after dataStart_.
    uint64_t ClusterSector(uint32_t cluster) const {
        return dataStart_ + uint64_t{cluster - 2} * sectorsPerCluster_;
    }
    // The span points into image_ and is not range-checked, so `lba` must lie inside the image.
    std::span<const uint8_t> Sector(uint64_t lba) const {
        return std::span(image_).subspan(lba * kSector, kSector);
    }

    // The first sector of the root entry named `shortName`.
    std::span<const uint8_t> FirstSectorOf(std::string_view shortName) const {
        // Looks at the first root sector alone, 16 entries, and compares the 11 padded bytes as
        // stored. A name that is not there fails the test and yields an empty span.
        const auto root = Sector(rootSector_);
        for (size_t index = 0; index < kSector / kFatEntrySize; ++index) {
            const FatEntry entry(root, index);
            const auto name = entry.ShortName();
            if (std::string_view(reinterpret_cast<const char*>(name.data()), name.size()) ==
                shortName)
                return Sector(ClusterSector(entry.FirstCluster()));
        }
        ADD_FAILURE() << shortName << " not found in the root directory";
        return {};
    }

    // The FAT's value for `cluster`.
    uint32_t NextCluster(uint32_t cluster) const {
        const auto fat = std::span(image_).subspan(fatStart_ * kSector);
        switch (fatBits_) {
            case 12: {
                // Two FAT12 entries share three bytes. Cluster 4 reads at offset 6 and keeps the
                // low 12 bits; cluster 5 reads at offset 7 and keeps the high 12.
                const uint16_t pair = LoadLe16(fat, cluster + cluster / 2);
                return (cluster & 1) ? pair >> 4 : pair & 0x0FFF;
            }
            case 16: return LoadLe16(fat, cluster * 2);
            // The top four bits of a FAT32 entry are reserved and not part of the cluster number.
            default: return LoadLe32(fat, cluster * 4) & 0x0FFFFFFF;
        }
    }
    bool IsChainEnd(uint32_t value) const {
        // Values 0 and 1 name no data cluster, so a freed entry ends a chain just as an end mark
        // does.
        return value < 2 || value >= (fatBits_ == 12   ? 0xFF8u
                                      : fatBits_ == 16 ? 0xFFF8u
                                                       : 0x0FFFFFF8u);
    }

    // Every sector of every folder on the volume, live or deleted, found by walking the tree
    // from the root. A deleted folder's chain is freed, so only its first cluster is taken
    // (the folders deleted on the test volumes fit in one).
    std::set<uint64_t> FolderSectors() const {
        std::set<uint64_t> sectors;
        // First clusters already queued from an entry. They keep a folder that is referenced
        // twice, or a loop in a damaged tree, from being walked again.
        std::set<uint32_t> walked;
        std::vector<std::vector<uint64_t>> pending;
        // FAT12 and FAT16 keep the root in a fixed area that ends where the clusters begin. FAT32
        // keeps it in a chain whose first cluster is at 0x2C of the boot sector.
        if (rootEntries_ != 0) {
            std::vector<uint64_t> root;
            for (uint64_t s = rootSector_; s < dataStart_; ++s)
                root.push_back(s);
            pending.push_back(root);
        } else {
            pending.push_back(ClusterSectors(LoadLe32(Sector(0), 0x2C), true));
        }
        while (!pending.empty()) {
            // Taking the newest folder first makes the walk depth-first. The order does not
            // matter, since the result is a set.
            const auto folder = pending.back();
            pending.pop_back();
            for (uint64_t lba : folder) {
                sectors.insert(lba);
                const auto sector = Sector(lba);
                for (size_t index = 0; index < kSector / kFatEntrySize; ++index) {
                    const FatEntry entry(sector, index);
                    // Dot entries lead back to the folder itself and its parent. Deleted folders
                    // start with 0xE5 and pass this filter on purpose, because their old sectors
                    // still hold entries.
                    if (entry.IsLongName() || !entry.IsDirectory() || entry.FirstByte() == 0 ||
                        entry.FirstByte() == '.')
                        continue;
                    // The high half of the cluster number has a meaning on FAT32 only, so the
                    // other types use the low half alone.
                    const uint32_t cluster =
                        fatBits_ == 32 ? entry.FirstCluster() : entry.ClusterLow();
                    // The range check comes first, so a folder entry without a valid cluster is
                    // neither remembered nor queued.
                    if (cluster >= 2 && walked.insert(cluster).second)
                        pending.push_back(ClusterSectors(cluster, !entry.IsDeleted()));
                }
            }
        }
        return sectors;
    }

    std::vector<uint64_t> ClusterSectors(uint32_t first, bool followChain) const {
        std::vector<uint64_t> sectors;
        std::set<uint32_t> seen;
        // Inserting into `seen` fails when the chain returns to an earlier cluster, which ends the
        // loop. Without that, a circular chain would grow the list endlessly.
        for (uint32_t cluster = first; seen.insert(cluster).second;) {
            for (uint32_t i = 0; i < sectorsPerCluster_; ++i)
                sectors.push_back(ClusterSector(cluster) + i);
            const uint32_t next = NextCluster(cluster);
            // The first cluster's sectors are already in the list here, so a folder whose chain is
            // not followed still yields one cluster.
            if (!followChain || IsChainEnd(next))
                break;
            cluster = next;
        }
        return sectors;
    }

    // The whole volume. The spans that Sector returns refer to it, so it must not change size
    // after SetUp.
    std::vector<uint8_t> image_;
    // Like dataStart_ and rootSector_, a sector number counted from the start of the image.
    uint64_t fatStart_ = 0;
    // Zero on FAT32, which is how the folder walk tells a root chain from a fixed root area.
    uint32_t rootEntries_ = 0;
    int fatBits_ = 0;
    uint32_t sectorsPerCluster_ = 0;
    // The first sector of cluster 2.
    uint64_t dataStart_ = 0;
    uint64_t rootSector_ = 0;
};

TEST_P(FatImageSectorTest, RootDirectorySectorIsAccepted) {
    const auto root = Sector(rootSector_);
    EXPECT_TRUE(IsFatDirectorySector(root));
    // Every long-name part in it carries the checksum of the short entry that closes it.
    int longNameParts = 0;
    for (size_t index = 0; index < kSector / kFatEntrySize; ++index) {
        const FatEntry entry(root, index);
        // A deleted part is skipped because its short entry, if deleted too, no longer has the
        // first byte that went into the checksum.
        if (!entry.IsLongName() || entry.IsDeleted())
            continue;
        ++longNameParts;
        size_t owner = index;
        // Steps over the remaining parts to the short entry behind them. Parts at index 3 and 4,
        // for example, both end at owner 5.
        while (FatEntry(root, owner).IsLongName())
            ++owner;
        EXPECT_EQ(entry.LongNameChecksum(), FatLongNameChecksum(FatEntry(root, owner).ShortName()))
            << "entry " << index;
    }
    // Keeps the loop from passing without having compared anything.
    EXPECT_GT(longNameParts, 0);
}

TEST_P(FatImageSectorTest, FileDataAndFatAreRejected) {
    EXPECT_FALSE(IsFatDirectorySector(FirstSectorOf("README  TXT"))) << "text file";
    EXPECT_FALSE(IsFatDirectorySector(Sector(0))) << "boot sector";
    // The word at 0x0E counts the reserved sectors, so it is also the number of the first FAT
    // sector.
    EXPECT_FALSE(IsFatDirectorySector(Sector(LoadLe16(Sector(0), 0x0E)))) << "FAT";
}

// A subdirectory's first sector opens with the "." / ".." pair: it is recognised by the pair
// test, not as a directory sector (its "." names fail the short-name rules).
TEST_P(FatImageSectorTest, SubdirectoryStartIsADotPair) {
    const auto start = FirstSectorOf("DOCUME~1   ");
    EXPECT_TRUE(IsFatDotPair(start, 0));
    // The pair passes the test for single entries although the sector test refuses it. Finding the
    // start of a subfolder therefore takes the pair test, while the root, checked last, has no
    // pair.
    EXPECT_TRUE(IsPlausibleFatEntry(start, 0));
    EXPECT_FALSE(IsFatDirectorySector(start));
    EXPECT_FALSE(IsFatDotPair(Sector(rootSector_), 0));
}

// A sweep over the whole volume, as the deep scan makes it, accepts folder sectors only: no
// sector of text, binary, JPEG or PNG file data and none of the FAT or boot area.
TEST_P(FatImageSectorTest, SweepAcceptsFolderSectorsOnly) {
    // The comparison goes one way: an accepted sector must belong to a folder, but a folder sector
    // that is not accepted is no failure.
    const std::set<uint64_t> folders = FolderSectors();
    size_t accepted = 0;
    for (uint64_t lba = 0; lba < image_.size() / kSector; ++lba) {
        if (!IsFatDirectorySector(Sector(lba)))
            continue;
        ++accepted;
        EXPECT_TRUE(folders.count(lba)) << "sector " << lba << " is not in a folder";
    }
    // Root sectors whose long names lie wholly inside them. Each small subfolder fits in its
    // first sector, which opens with the dot pair and is left to the pair test.
    EXPECT_GE(accepted, 2u);
}

// The three names select the image through FixtureImagePath. The four tests above run once for
// each, and SetUp loads the image afresh every time.
INSTANTIATE_TEST_SUITE_P(Images, FatImageSectorTest, ::testing::Values("fat12", "fat16", "fat32"));

}  // namespace
}  // namespace torvane
