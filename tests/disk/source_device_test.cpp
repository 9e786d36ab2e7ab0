/*
 * Checks how a source is turned into a device, a sector range and a disk number, starting from a
 * device number, a path or a "disk:" text. Most tests build a FakeDiskTree, read a node's number
 * back from its sysfs files and resolve it below the tree's root, so no real disk is touched. The
 * recurring rule is one of units: sysfs counts 512-byte units, while results and "disk:" ranges
 * count the disk's own sectors. Parsing is tested alone first, then together with the lookup and
 * the range checks.
 */
#include "disk/source_device.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "disk/disk_sysfs.h"
#include "fake_disk_tree.h"
#include "support/temp_dir.h"

namespace torvane {
namespace {

namespace fs = std::filesystem;
using testing::FakeDiskTree;

// Reads the number through the same sysfs file the code under test depends on. An empty
// `partition` adds nothing but a separator to the path, so the disk's own "dev" file is read. A
// failed read is reported but does not stop the test.
DeviceNumber NumberOf(const FakeDiskTree& tree, const std::string& disk,
                      const std::string& partition = {}) {
    DeviceNumber number;
    const fs::path dir = tree.root() / "sys/block" / disk / partition;
    EXPECT_TRUE(ReadSysfsDeviceNumber(dir / "dev", &number)) << dir;
    return number;
}

// The start512 and size512 fields go into the fake sysfs; the want fields are what must come out
// after conversion.
struct PartitionCase {
    std::string disk;
    std::string partition;
    uint32_t logicalBlockSize;
    uint64_t start512;
    uint64_t size512;
    uint64_t wantStart;  // in the disk's own sectors
    uint64_t wantCount;
};

class SourceDevicePartitionTest : public ::testing::TestWithParam<PartitionCase> {};

// Every naming scheme of partition nodes, and a disk of 4096-byte sectors whose sysfs figures
// still count 512-byte units.
TEST_P(SourceDevicePartitionTest, GivesTheDiskNumberAndTheRangeInTheDisksOwnSectors) {
    const PartitionCase& c = GetParam();
    FakeDiskTree tree;
    // sda comes first so that the disk under test gets number 1; an answer left at zero would then
    // be noticed. It also makes that disk 8:16 and its partition 8:17, apart from 8:0 and 8:1.
    tree.AddDisk("sda", 1 << 20).AddDisk(c.disk, 1 << 22, {}, false, c.logicalBlockSize);
    // rfind with position 0 is a prefix test. sysfs shows this file for a loop device that has an
    // image attached, so the fake loop disk gets one too.
    if (c.disk.rfind("loop", 0) == 0) {
        fs::create_directories(tree.root() / "sys/block" / c.disk / "loop");
        std::ofstream(tree.root() / "sys/block" / c.disk / "loop/backing_file") << "/img\n";
    }
    tree.AddPartition(c.disk, c.partition, 1, c.start512, c.size512);
    tree.AddPartition("sda", "sda1", 1, 2048, 4096);

    SourceDevice source;
    ASSERT_EQ(ResolveBlockDevice(tree.root(), NumberOf(tree, c.disk, c.partition), &source),
              SourceProblem::kNone);
    EXPECT_EQ(source.kind, SourceKind::kBlockDevice);
    EXPECT_EQ(source.diskName, c.disk);
    // Holds for loop0, mmcblk0 and nvme0n1 as well, although as plain text they would sort before
    // sda.
    EXPECT_EQ(source.diskNumber, 1);  // after sda in disk-name order
    EXPECT_FALSE(source.wholeDisk);
    EXPECT_EQ(source.sectorSize, c.logicalBlockSize);
    EXPECT_EQ(source.startSector, c.wantStart);
    EXPECT_EQ(source.sectorCount, c.wantCount);
}

// In the last row a sector is eight units, so 2048 / 8 = 256 and 8192 / 8 = 1024; the other rows
// pass through unchanged. Tests are named after the partition, which must therefore be unique and
// purely alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    Names, SourceDevicePartitionTest,
    ::testing::Values(PartitionCase{"sdb", "sdb1", 512, 2048, 8192, 2048, 8192},
                      PartitionCase{"nvme0n1", "nvme0n1p2", 512, 4096, 1000, 4096, 1000},
                      PartitionCase{"mmcblk0", "mmcblk0p1", 512, 8192, 2048, 8192, 2048},
                      PartitionCase{"loop0", "loop0p1", 512, 2048, 4096, 2048, 4096},
                      PartitionCase{"sdc", "sdc1", 4096, 2048, 8192, 256, 1024}),
    [](const ::testing::TestParamInfo<PartitionCase>& param) { return param.param.partition; });

// The partitions are added in reverse, so the expected order of nodes cannot come from the order
// of creation. The size is 2097152 / 8 = 262144 sectors.
TEST(SourceDeviceTest, AWholeDiskStartsAtZeroAndNamesItsPartitionNodes) {
    FakeDiskTree tree;
    tree.AddDisk("sdb", 1 << 21, {}, false, 4096)
        .AddPartition("sdb", "sdb2", 2, 10240, 2048)
        .AddPartition("sdb", "sdb1", 1, 2048, 8192);
    SourceDevice source;
    ASSERT_EQ(ResolveBlockDevice(tree.root(), NumberOf(tree, "sdb"), &source),
              SourceProblem::kNone);
    EXPECT_TRUE(source.wholeDisk);
    EXPECT_EQ(source.diskNumber, 0);
    EXPECT_EQ(source.startSector, 0u);
    EXPECT_EQ(source.sectorCount, (1u << 21) / 8);
    ASSERT_EQ(source.partitionNodes.size(), 2u);
    EXPECT_EQ(source.partitionNodes[0], tree.root() / "dev/sdb1");
    EXPECT_EQ(source.partitionNodes[1], tree.root() / "dev/sdb2");
}

TEST(SourceDeviceTest, ABlockDeviceOutsideTheNumberingIsNamedAsSuch) {
    FakeDiskTree tree;
    tree.AddDisk("sda", 1 << 20);
    SourceDevice source;
    // The tree hands out major number 8 only, so 253:7 belongs to no disk in it.
    EXPECT_EQ(ResolveBlockDevice(tree.root(), {253, 7}, &source), SourceProblem::kNotNumbered);
}

// Covers what a path may lead to: a regular file, nothing at all, a folder and a character device.
// The last two exist, so they must give a different problem from a missing file.
TEST(SourceDeviceTest, ClassifiesPathsByWhatIsThere) {
    testing::TempDir dir;
    std::ofstream(dir.path() / "disk.img") << "data";
    SourceDevice source;
    EXPECT_EQ(ResolveSource(dir.path() / "disk.img", &source), SourceProblem::kNone);
    EXPECT_EQ(source.kind, SourceKind::kImageFile);
    EXPECT_EQ(ResolveSource(dir.path() / "missing.img", &source), SourceProblem::kNotFound);
    EXPECT_EQ(ResolveSource(dir.path(), &source), SourceProblem::kWrongFileType);
    EXPECT_EQ(ResolveSource("/dev/null", &source), SourceProblem::kWrongFileType);
}

// The defaults let a failing row state only its text and the expected problem.
struct SpecCase {
    const char* text;
    SourceProblem problem;
    int disk = -1;
    bool whole = true;
    uint64_t start = 0;
    uint64_t count = 0;
};

TEST(DiskSourceSpecTest, ParsesTheTwoFormsAndNothingElse) {
    // Signs, spaces and hexadecimal are listed because common number parsers accept them. The
    // limits are tested from both sides for 64 bits: 18446744073709551615 fits and one more does
    // not. An empty range is well formed, so it has a problem of its own.
    const SpecCase cases[] = {
        {"disk:0", SourceProblem::kNone, 0, true},
        {"disk:12", SourceProblem::kNone, 12, true},
        {"disk:1:2048:81920", SourceProblem::kNone, 1, false, 2048, 81920},
        {"disk:1:0:18446744073709551615", SourceProblem::kNone, 1, false, 0, ~uint64_t{0}},
        {"disk:1:2048:0", SourceProblem::kEmptyRange},
        {"disk:", SourceProblem::kBadDiskSpec},
        {"disk:x", SourceProblem::kBadDiskSpec},
        {"disk:-1", SourceProblem::kBadDiskSpec},
        {"disk:+1", SourceProblem::kBadDiskSpec},
        {"disk: 1", SourceProblem::kBadDiskSpec},
        {"disk:1:", SourceProblem::kBadDiskSpec},
        {"disk:1:2048", SourceProblem::kBadDiskSpec},
        {"disk:1::8", SourceProblem::kBadDiskSpec},
        {"disk:1:2:3:4", SourceProblem::kBadDiskSpec},
        {"disk:1:0x10:8", SourceProblem::kBadDiskSpec},
        {"disk:1:18446744073709551616:1", SourceProblem::kBadDiskSpec},  // past 64 bits
        {"disk:2147483648", SourceProblem::kBadDiskSpec},                // past int
        {"Disk:1", SourceProblem::kBadDiskSpec},
    };
    for (const SpecCase& c : cases) {
        SCOPED_TRACE(c.text);
        DiskSourceSpec wanted;
        ASSERT_EQ(ParseDiskSourceSpec(c.text, &wanted), c.problem);
        // After a failure the contents of `wanted` are not part of what is tested.
        if (c.problem != SourceProblem::kNone)
            continue;
        EXPECT_EQ(wanted.diskNumber, c.disk);
        EXPECT_EQ(wanted.wholeDisk, c.whole);
        EXPECT_EQ(wanted.startSector, c.start);
        EXPECT_EQ(wanted.sectorCount, c.count);
    }
}

// Disk 1 is sdb: 4096-byte sectors, 65536 of them, two partitions; disk 2 holds no medium.
TEST(DiskSourceSpecTest, ResolvesDiskNumbersAndRangesInTheDisksOwnSectors) {
    FakeDiskTree tree;
    // sdb1 covers 2048 / 8 = 256 and 8192 / 8 = 1024 in 4096-byte sectors, the same range as
    // "disk:1:256:1024". That row must still come back as a range of sdb.
    tree.AddDisk("sda", 1 << 20)
        .AddDisk("sdb", 65536 * 8, {}, false, 4096)
        .AddPartition("sdb", "sdb1", 1, 2048, 8192)
        .AddPartition("sdb", "sdb2", 2, 16384, 8192)
        .AddDisk("sdc", 0);
    // Sector 65535 is the last one: a count of 1 fits, a count of 2 ends at 65537. In the wrapping
    // row 1 + (2^64 - 1) is 0, so comparing the sum with the disk size would let it through. A
    // zero count is reported before its position is judged.
    const SpecCase cases[] = {
        {"disk:1", SourceProblem::kNone, 1, true, 0, 65536},
        {"disk:1:256:1024", SourceProblem::kNone, 1, false, 256, 1024},
        {"disk:1:0:65536", SourceProblem::kNone, 1, false, 0, 65536},
        {"disk:1:65535:1", SourceProblem::kNone, 1, false, 65535, 1},
        {"disk:1:65535:2", SourceProblem::kRangeOutsideDisk},
        {"disk:1:65537:1", SourceProblem::kRangeOutsideDisk},
        {"disk:1:1:18446744073709551615", SourceProblem::kRangeOutsideDisk},  // would wrap
        {"disk:1:65536:0", SourceProblem::kEmptyRange},
        {"disk:2", SourceProblem::kNoDiskLayout},
        {"disk:3", SourceProblem::kNoSuchDisk},
        {"disk:3:0:1", SourceProblem::kNoSuchDisk},
    };
    for (const SpecCase& c : cases) {
        SCOPED_TRACE(c.text);
        SourceDevice source;
        ASSERT_EQ(ResolveSource(c.text, &source, tree.root()), c.problem);
        if (c.problem != SourceProblem::kNone)
            continue;
        EXPECT_EQ(source.kind, SourceKind::kBlockDevice);
        EXPECT_EQ(source.diskName, "sdb");
        EXPECT_EQ(source.diskNumber, c.disk);
        // A range is checked against writes to any part of its disk.
        EXPECT_EQ(source.device, NumberOf(tree, "sdb"));
        EXPECT_EQ(source.sectorSize, 4096u);
        EXPECT_EQ(source.wholeDisk, c.whole);
        EXPECT_EQ(source.startSector, c.start);
        EXPECT_EQ(source.sectorCount, c.count);
        // Partition nodes are listed only when the whole disk is the source; a range gets none,
        // even if it overlaps a partition.
        EXPECT_EQ(source.partitionNodes.size(), c.whole ? 2u : 0u);
    }
}

// The full path does not begin with "disk:", so it is taken as a file. A folder in front is enough
// to tell the two apart.
TEST(DiskSourceSpecTest, AFileNamedLikeADiskIsReachedThroughItsFolder) {
    testing::TempDir dir;
    std::ofstream(dir.path() / "disk:1") << "data";
    SourceDevice source;
    EXPECT_EQ(ResolveSource(dir.path() / "disk:1", &source), SourceProblem::kNone);
    EXPECT_EQ(source.kind, SourceKind::kImageFile);
}

}  // namespace
}  // namespace torvane
