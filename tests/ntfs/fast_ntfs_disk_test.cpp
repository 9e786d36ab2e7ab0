// The fast NTFS engine on a partition of a real block device: a read-only loop device over a
// disk image that holds the ntfs512 volume 1 MiB in.
#include <algorithm>
#include <fstream>

#include <gtest/gtest.h>

#include "disk/whole_disks.h"
#include "ntfs/fast_ntfs_recovery.h"
#include "ntfs/ntfs_test_util.h"
#include "results/scan_log_registry.h"
#include "support/fixture_manifest.h"
#include "support/loop_device.h"
#include "support/temp_dir.h"

namespace torvane::testing {
namespace {

namespace fs = std::filesystem;
constexpr uint64_t kPartitionStart = 2048;

TEST(FastNtfsDiskTest, ScansAndRecoversFromAPartitionOfAPhysicalDrive) {
    std::string why;
    if (!CanUseLoopDevices(&why))
        GTEST_SKIP() << why;
    TempDir dir;
    const fs::path volume = FixtureImagePath("ntfs512");
    const fs::path disk = dir / "disk.img";
    ASSERT_TRUE(WriteVolumeAt(disk, kPartitionStart, volume));
    const uint64_t volumeSectors = fs::file_size(volume) / 512;
    LoopDevice loop(disk);
    ASSERT_TRUE(loop.attached());
    const int diskNumber = loop.DiskNumber();
    ASSERT_GE(diskNumber, 0);

    ScanLogRegistry registry(dir / "logs");
    CFastNtfsRecovery engine(registry);
    ASSERT_EQ(engine.OpenDisk(diskNumber, kPartitionStart, volumeSectors, 3), 0);
    ASSERT_EQ(engine.Scan(""), 0);
    const auto tree = ListTree(engine);
    const FoundFile& item = tree.at("/secret.bin").record;
    EXPECT_EQ(item.partitionStart, kPartitionStart);
    EXPECT_EQ(item.driveLetter, 3);
    EXPECT_GT(item.entrySector, kPartitionStart);
    ASSERT_EQ(engine.Recover(&item, dir / "secret.bin", 0), 0);
    for (const PlantedFile& planted : ReadManifest(FixtureManifestPath("ntfs512")))
        if (planted.path == "/secret.bin") {
            EXPECT_EQ(Sha256OfFile(dir / "secret.bin"), planted.sha256);
        }
}

TEST(FastNtfsDiskTest, RefusesAVolumeWhoseSectorsDoNotLineUpWithThePartitionStart) {
    std::string why;
    if (!CanUseLoopDevices(&why))
        GTEST_SKIP() << why;
    TempDir dir;
    // 4096-byte volume sectors from a start that is no multiple of 4096 bytes: every read of the
    // volume would land between its sectors.
    const fs::path volume = FixtureImagePath("ntfs4k");
    const fs::path disk = dir / "disk.img";
    ASSERT_TRUE(WriteVolumeAt(disk, kPartitionStart + 1, volume));
    LoopDevice loop(disk);
    ASSERT_TRUE(loop.attached());
    const int diskNumber = loop.DiskNumber();
    ASSERT_GE(diskNumber, 0);
    ScanLogRegistry registry(dir / "logs");
    CFastNtfsRecovery engine(registry);
    EXPECT_EQ(engine.OpenDisk(diskNumber, kPartitionStart + 1, fs::file_size(volume) / 512, 3), 87);
}

}  // namespace
}  // namespace torvane::testing
