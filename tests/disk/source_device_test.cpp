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

DeviceNumber NumberOf(const FakeDiskTree& tree, const std::string& disk,
                      const std::string& partition = {}) {
    DeviceNumber number;
    const fs::path dir = tree.root() / "sys/block" / disk / partition;
    EXPECT_TRUE(ReadSysfsDeviceNumber(dir / "dev", &number)) << dir;
    return number;
}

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
    tree.AddDisk("sda", 1 << 20).AddDisk(c.disk, 1 << 22, {}, false, c.logicalBlockSize);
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
    EXPECT_EQ(source.diskNumber, 1);  // after sda in disk-name order
    EXPECT_FALSE(source.wholeDisk);
    EXPECT_EQ(source.sectorSize, c.logicalBlockSize);
    EXPECT_EQ(source.startSector, c.wantStart);
    EXPECT_EQ(source.sectorCount, c.wantCount);
}

INSTANTIATE_TEST_SUITE_P(
    Names, SourceDevicePartitionTest,
    ::testing::Values(PartitionCase{"sdb", "sdb1", 512, 2048, 8192, 2048, 8192},
                      PartitionCase{"nvme0n1", "nvme0n1p2", 512, 4096, 1000, 4096, 1000},
                      PartitionCase{"mmcblk0", "mmcblk0p1", 512, 8192, 2048, 8192, 2048},
                      PartitionCase{"loop0", "loop0p1", 512, 2048, 4096, 2048, 4096},
                      PartitionCase{"sdc", "sdc1", 4096, 2048, 8192, 256, 1024}),
    [](const ::testing::TestParamInfo<PartitionCase>& param) { return param.param.partition; });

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
    EXPECT_EQ(ResolveBlockDevice(tree.root(), {253, 7}, &source), SourceProblem::kNotNumbered);
}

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

}  // namespace
}  // namespace torvane
