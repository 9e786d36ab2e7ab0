// Partition tables no partitioning tool would write: endless and looping chains of extended boot
// records, unreadable records, GPT headers with absurd sizes. The layouts real tools make are
// compared with sfdisk and sgdisk in tests/cli/partition_cli_test.py.
#include "disk/partition_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "disk/crc32.h"
#include "support/synthetic_image.h"

namespace torvane {
namespace {

using testing::SyntheticImage;

constexpr uint64_t kDiskSectors = 4096;

void PutSlot(SyntheticImage& image, uint64_t recordLba, int slot, uint8_t type, uint32_t start,
             uint32_t count) {
    const uint64_t at = recordLba * 512 + 0x1BE + static_cast<uint64_t>(slot) * 16;
    image.PutU8(at + 4, type).PutLe32(at + 8, start).PutLe32(at + 12, count);
    image.PutLe16(recordLba * 512 + 0x1FE, 0xAA55);
}

// A primary partition at 1 and an extended container from 8 holding `records` extended boot
// records 2 sectors apart; record i links to `next(i)` (none when it returns 0).
template <typename Next>
SyntheticImage ChainDisk(int records, Next next) {
    SyntheticImage image(kDiskSectors * 512);
    PutSlot(image, 0, 0, 0x83, 1, 4);
    PutSlot(image, 0, 1, 0x05, 8, kDiskSectors - 8);
    for (int i = 0; i < records; ++i) {
        const uint64_t record = 8 + 2 * static_cast<uint64_t>(i);
        PutSlot(image, record, 0, 0x83, 1, 1);
        if (const uint32_t link = next(i); link != 0)
            PutSlot(image, record, 1, 0x05, link * 2, 2);
    }
    return image;
}

PartitionTable Read(const SyntheticImage& image, SectorSource source = {}) {
    if (!source.IsOpen())
        source = image.ToSource();
    PartitionTable table;
    EXPECT_EQ(ReadPartitionTable(source, &table), err::kSuccess);
    return table;
}

bool HasProblem(const PartitionTable& table, const std::string& text) {
    return std::any_of(table.problems.begin(), table.problems.end(),
                       [&](const std::string& p) { return p.find(text) != std::string::npos; });
}

TEST(LogicalPartitionChain, EndsWhereItLoopsListingEachPartitionOnce) {
    // Record 4 links back to record 1.
    const PartitionTable table =
        Read(ChainDisk(5, [](int i) { return static_cast<uint32_t>(i == 4 ? 1 : i + 1); }));
    EXPECT_EQ(table.scheme, PartitionScheme::kMbr);
    ASSERT_EQ(table.partitions.size(), 2u + 5u);
    for (int i = 0; i < 5; ++i) {
        const PartitionEntry& logical = table.partitions[2 + static_cast<size_t>(i)];
        EXPECT_EQ(logical.number, 5 + i);
        EXPECT_TRUE(logical.logical);
        EXPECT_EQ(logical.startSector, 8 + 2 * static_cast<uint64_t>(i) + 1);
    }
    EXPECT_TRUE(HasProblem(table, "loops back to sector 10"));
}

TEST(LogicalPartitionChain, IsBoundedWhenItNeverEnds) {
    const PartitionTable table =
        Read(ChainDisk(2000, [](int i) { return static_cast<uint32_t>(i + 1); }));
    EXPECT_EQ(table.partitions.size(), 2u + 256u);
    EXPECT_TRUE(HasProblem(table, "more than 256 logical partitions"));
}

TEST(LogicalPartitionChain, KeepsWhatCameBeforeAnUnreadableOrForeignRecord) {
    const SyntheticImage image =
        ChainDisk(3, [](int i) { return static_cast<uint32_t>(i < 2 ? i + 1 : 0); });
    auto device = image.ToDevice();
    device->AddBadRange(12 * 512, 512);  // the third record
    SectorSource source;
    OpenMemorySource(std::move(device), image.size(), &source);
    const PartitionTable unreadable = Read(image, std::move(source));
    EXPECT_EQ(unreadable.partitions.size(), 2u + 2u);
    EXPECT_TRUE(HasProblem(unreadable, "sector 12 cannot be read"));

    // A link past the disk's end.
    SyntheticImage outside = ChainDisk(1, [](int) { return 0u; });
    PutSlot(outside, 8, 1, 0x05, 0x7FFFFFF0, 2);
    const PartitionTable past = Read(outside);
    EXPECT_EQ(past.partitions.size(), 3u);
    EXPECT_TRUE(HasProblem(past, "cannot be read"));
}

// A protective MBR and a primary GPT header at sector 1 with one entry array at sector 2; the
// header's own fields come from `edit`, and both CRCs are made to match.
template <typename Edit>
SyntheticImage GptDisk(Edit edit) {
    SyntheticImage image(kDiskSectors * 512);
    PutSlot(image, 0, 0, 0xEE, 1, kDiskSectors - 1);
    image.PutText(512, "EFI PART").PutLe32(512 + 8, 0x10000).PutLe32(512 + 12, 92);
    image.PutLe64(512 + 24, 1).PutLe64(512 + 32, kDiskSectors - 1);
    image.PutLe64(512 + 40, 34).PutLe64(512 + 48, kDiskSectors - 34);
    image.PutLe64(512 + 72, 2).PutLe32(512 + 80, 128).PutLe32(512 + 84, 128);
    // Entry 1: a Linux partition of sectors 40..99.
    const uint8_t linuxType[16] = {0xAF, 0x3D, 0xC6, 0x0F, 0x83, 0x84, 0x72, 0x47,
                                   0x8E, 0x79, 0x3D, 0x69, 0xD8, 0x47, 0x7D, 0xE4};
    image.Put(1024, linuxType).PutLe64(1024 + 32, 40).PutLe64(1024 + 40, 99);
    edit(image);
    const uint32_t entries = image.bytes()[512 + 80] | (image.bytes()[512 + 81] << 8);
    const uint32_t entryBytes = image.bytes()[512 + 84] | (image.bytes()[512 + 85] << 8);
    const uint64_t arrayBytes = std::min<uint64_t>(uint64_t{entries} * entryBytes, 32 * 512);
    image.PutLe32(512 + 88, Crc32(image.bytes().subspan(1024, arrayBytes)));
    image.PutLe32(512 + 16, 0);
    image.PutLe32(512 + 16, Crc32(image.bytes().subspan(512, 92)));
    return image;
}

TEST(GptHeader, WholeHeaderGivesItsEntryWithTypeName) {
    const PartitionTable table = Read(GptDisk([](SyntheticImage&) {}));
    ASSERT_EQ(table.scheme, PartitionScheme::kGpt);
    ASSERT_EQ(table.partitions.size(), 1u);
    EXPECT_EQ(table.partitions[0].typeGuid, "0FC63DAF-8483-4772-8E79-3D69D8477DE4");
    EXPECT_EQ(table.partitions[0].typeName, "Linux filesystem");
    EXPECT_EQ(table.partitions[0].sectorCount, 60u);
}

TEST(GptHeader, AbsurdSizesAreNoTable) {
    struct Case {
        const char* what;
        uint64_t offset;
        uint32_t value;
    };
    const Case cases[] = {
        {"header larger than its sector", 512 + 12, 513},
        {"header smaller than its fields", 512 + 12, 91},
        {"entries of 4 GiB", 512 + 84, 0xFFFFFFF8},
        {"entries not a multiple of 8", 512 + 84, 130},
        {"an entry array of 512 GiB", 512 + 80, 0xFFFFFFFF},
        {"entries past the disk", 512 + 72, kDiskSectors - 1},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.what);
        const PartitionTable table =
            Read(GptDisk([&](SyntheticImage& image) { image.PutLe32(each.offset, each.value); }));
        EXPECT_NE(table.scheme, PartitionScheme::kGpt);
        EXPECT_TRUE(HasProblem(table, "protective MBR without a readable GPT"));
    }
}

TEST(GptHeader, AnEntryEndingBeforeItStartsIsLeftOut) {
    const PartitionTable table =
        Read(GptDisk([](SyntheticImage& image) { image.PutLe64(1024 + 40, 39); }));
    ASSERT_EQ(table.scheme, PartitionScheme::kGpt);
    EXPECT_TRUE(table.partitions.empty());
    EXPECT_TRUE(HasProblem(table, "GPT entry 1 ends before it starts"));
}

TEST(Crc32, MatchesTheStandardCheckValue) {
    const std::string text = "123456789";
    EXPECT_EQ(Crc32({reinterpret_cast<const uint8_t*>(text.data()), text.size()}), 0xCBF43926u);
}

}  // namespace
}  // namespace torvane
