// The fast FAT engine opened on a partition of a numbered disk: a read-only loop device over a
// disk whose FAT16 volume starts at sector 2048.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "disk/whole_disks.h"
#include "fat/fast_fat_recovery.h"
#include "fat_engine_rig.h"
#include "support/fixture_manifest.h"
#include "support/loop_device.h"

namespace torvane {
namespace {

namespace fs = std::filesystem;
// Sector where the volume begins on the disk, byte 2048 * 512 = 1 MiB. It must not be 0, or the
// sector checks below would pass without the shift.
constexpr uint64_t kPartitionStart = 2048;

// The plain image is scanned first as the reference, then the same bytes are scanned through the
// disk and both trees are compared. Both rigs live to the end because each recovers the photo once
// more.
TEST(FastFatDiskTest, PartitionOfADiskScansLikeItsImage) {
    std::string why;
    if (!testing::CanUseLoopDevices(&why))
        GTEST_SKIP() << why;
    const fs::path volume = testing::FixtureImagePath("fat16");
    testing::FatEngineRig byImage;
    ASSERT_EQ(byImage.engine.OpenImage(volume, 'I'), 0);
    ASSERT_EQ(byImage.engine.Scan(""), 0);
    const auto expected = testing::ListTree(byImage.engine);
    ASSERT_FALSE(expected.empty());

    const fs::path disk = byImage.temp / "disk.img";
    ASSERT_TRUE(testing::WriteVolumeAt(disk, kPartitionStart, volume));
    const uint64_t sectors = fs::file_size(volume) / 512;
    // Declared between the two rigs, so it is destroyed after the engine that reads the disk and
    // before the rig whose temp folder holds disk.img.
    testing::LoopDevice loop(disk);
    ASSERT_TRUE(loop.attached());
    const int diskNumber = loop.DiskNumber();
    ASSERT_GE(diskNumber, 0);

    testing::FatEngineRig byDisk;
    ASSERT_EQ(byDisk.engine.OpenDisk(diskNumber, kPartitionStart, sectors, 'L'), 0);
    ASSERT_EQ(byDisk.engine.Scan(""), 0);
    EXPECT_NE(byDisk.engine.LogName().find("Fast_2048_"), std::string::npos);
    const auto tree = testing::ListTree(byDisk.engine);
    ASSERT_EQ(tree.size(), expected.size());
    // With equal sizes, finding each expected path proves that both scans list the same paths.
    for (const auto& [path, item] : expected) {
        SCOPED_TRACE(path);
        const auto found = tree.find(path);
        ASSERT_NE(found, tree.end());
        const FoundFile& record = found->second.record;
        EXPECT_EQ(record.driveLetter, 'L');
        if (record.isFolder)
            continue;
        EXPECT_EQ(record.partitionStart, kPartitionStart);
        // Entry sectors count from the start of the disk: sector 100 in the image must be 2148
        // here.
        EXPECT_EQ(record.entrySector, item.record.entrySector + kPartitionStart);
    }
    const auto& photo = tree.at("/deleted photo.jpg").record;
    const fs::path target = byDisk.temp / "photo.jpg";
    ASSERT_EQ(byDisk.engine.Recover(&photo, target, 0), 0);
    const fs::path reference = byImage.temp / "photo.jpg";
    ASSERT_EQ(byImage.engine.Recover(&expected.at("/deleted photo.jpg").record, reference, 0), 0);
    EXPECT_EQ(testing::Sha256OfFile(target), testing::Sha256OfFile(reference));
}

}  // namespace
}  // namespace torvane
