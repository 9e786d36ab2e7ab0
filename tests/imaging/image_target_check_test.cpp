// The checks before an image is written: a target on the partition or disk being imaged, the
// file-size limits of FAT targets, and the free space of the target.
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>

#include "disk/fake_disk_tree.h"
#include "disk/partitioned_image.h"
#include "disk/whole_disks.h"
#include "imaging/image_target_check.h"
#include "support/fixture_manifest.h"
#include "support/loop_device.h"
#include "support/temp_dir.h"

namespace torvane {
namespace {

using Problem = ImageTargetProblem;
constexpr uint64_t kGiB = uint64_t{1} << 30;

TEST(ImageTargetCheck, TargetOnTheImagedPartitionOrDiskIsRefused) {
    std::string why;
    if (!testing::CanUseLoopDevices(&why))
        GTEST_SKIP() << why;
    testing::TempDir dir;
    const std::filesystem::path image = testing::MakePartitionedImage(dir.path());
    ASSERT_FALSE(image.empty());
    testing::LoopDevice loop(image);
    ASSERT_TRUE(loop.attached());
    // ntfs-3g: the mount has an anonymous device number; its source names the partition.
    testing::ReadOnlyMount ntfs(loop.PartitionPath(2), dir / "ntfs", "ntfs-3g");
    ASSERT_TRUE(ntfs.mounted());

    DiskEnumerator disks;
    ASSERT_EQ(disks.Enumerate(), 1);
    std::vector<PartitionRecord> all;
    disks.CollectAll(&all);
    std::vector<PartitionRecord> mine;
    std::copy_if(all.begin(), all.end(), std::back_inserter(mine),
                 [&loop](const PartitionRecord& r) { return r.diskName == loop.name(); });
    ASSERT_EQ(mine.size(), 2u);
    const PartitionRecord& fat = mine[0];
    const PartitionRecord& ntfsRecord = mine[1];
    const std::filesystem::path onNtfs = ntfs.folder() / "copy.img";
    const std::filesystem::path elsewhere = dir / "copy.img";

    auto check = [&disks](const PartitionRecord& record, const std::filesystem::path& target) {
        const ImageSelection selection{&record, -1};
        return CheckImageTarget(disks, selection, target, ImageByteCount(disks, selection));
    };
    EXPECT_EQ(check(ntfsRecord, onNtfs), Problem::kOnImagedVolume);
    // Another partition of the same disk may hold the image, space permitting: 40 MiB of FAT32
    // do not fit into the 20 MiB NTFS volume.
    EXPECT_EQ(check(fat, onNtfs), Problem::kNotEnoughSpace);
    EXPECT_EQ(check(fat, elsewhere), Problem::kNone);

    // Imaging the whole disk onto any of its partitions writes to the disk being read.
    const int diskNumber = loop.DiskNumber();
    ASSERT_GE(diskNumber, 0);
    const ImageSelection wholeDisk{nullptr, diskNumber};
    EXPECT_EQ(ImageByteCount(disks, wholeDisk),
              testing::PartitionedImageLayout::kDiskSectors * 512);
    EXPECT_EQ(CheckImageTarget(disks, wholeDisk, onNtfs, 1 << 20), Problem::kOnImagedVolume);
    EXPECT_EQ(CheckImageTarget(disks, wholeDisk, elsewhere, 1 << 20), Problem::kNone);
}

// The target folder lies on the machine's own disk; a fake mount table says it is the volume in
// <root>/dev/vol, which is a real FAT or NTFS image probed by libblkid (the kernel here has no
// FAT driver to mount one).
TEST(ImageTargetCheck, FileSizeLimitsOfFatTargets) {
    struct Case {
        const char* volume;  // a fixture image, or "exfat" for a prober answer
        uint64_t bytes;
        Problem expected;
    };
    const Case cases[] = {
        {"fat32", 3 * kGiB, Problem::kNone},
        {"fat32", 4 * kGiB - 1, Problem::kNone},
        {"fat32", 4 * kGiB, Problem::kFat32TooSmall},  // FAT32 files end at 4 GiB - 1
        {"fat32", 5 * kGiB, Problem::kFat32TooSmall},
        {"fat16", 2 * kGiB, Problem::kNone},
        {"fat16", 2 * kGiB + 1, Problem::kFatTooSmall},
        {"fat16", 3 * kGiB, Problem::kFatTooSmall},
        {"fat12", 3 * kGiB, Problem::kFatTooSmall},
        {"ntfs512", 5 * kGiB, Problem::kNone},
        {"exfat", 5 * kGiB, Problem::kNone},  // "exFAT" contains "FAT" but has no such limit
        {"ntfs512", uint64_t{1} << 62, Problem::kNotEnoughSpace},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.volume) + ", " + std::to_string(c.bytes) + " bytes");
        testing::FakeDiskTree tree;
        const std::filesystem::path folder = tree.root() / "target";
        std::filesystem::create_directories(folder);
        struct stat st {};
        ASSERT_EQ(::stat(folder.c_str(), &st), 0);
        std::unique_ptr<VolumeProber> prober;
        if (std::string(c.volume) == "exfat") {
            tree.SetProbe("vol", {{"TYPE", "exfat"}});
            prober = testing::MakeFakeProber(tree.root());
        } else {
            std::filesystem::create_symlink(testing::FixtureImagePath(c.volume),
                                            tree.root() / "dev/vol");
        }
        std::ofstream(tree.root() / "proc/self/mountinfo")
            << "50 1 " << major(st.st_dev) << ":" << minor(st.st_dev) << " / /target rw - "
            << "fuseblk /dev/vol rw\n";
        const DiskEnumerator disks(tree.root(), std::move(prober));

        uint64_t freeBytes = 0;
        ASSERT_EQ(DiskEnumerator::GetVolumeFreeBytes(folder, &freeBytes), 0);
        if (c.expected == Problem::kNone && freeBytes <= c.bytes)
            continue;  // this machine lacks the room to show it

        PartitionRecord imaged;
        imaged.volumeDevice = DeviceNumber{8, 99};
        const ImageSelection selection{&imaged, -1};
        EXPECT_EQ(CheckImageTarget(disks, selection, folder / "new.img", c.bytes), c.expected);
    }
}

TEST(ImageTargetCheck, SelectionAndImageSize) {
    testing::FakeDiskTree tree;
    tree.AddDisk("sda", 4096);
    std::ofstream(tree.root() / "dev/sda").close();
    std::filesystem::resize_file(tree.root() / "dev/sda", 4096 * 512);
    const DiskEnumerator disks(tree.root(), testing::MakeFakeProber(tree.root()));

    EXPECT_EQ(CheckImageTarget(disks, ImageSelection{}, tree.root() / "x.img", 1),
              Problem::kNothingSelected);
    PartitionRecord partition;
    partition.sectorCount = 1000;
    partition.bytesPerSector = 4096;
    // The image holds the partition's sectors, whatever its file system reports as its size.
    partition.totalBytes = 123;
    EXPECT_EQ(ImageByteCount(disks, ImageSelection{&partition, -1}), 4096000u);
    EXPECT_EQ(ImageByteCount(disks, ImageSelection{nullptr, 0}), 4096u * 512);
    EXPECT_EQ(ImageByteCount(disks, ImageSelection{nullptr, 1}), 0u);
}

}  // namespace
}  // namespace torvane
