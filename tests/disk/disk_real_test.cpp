// Enumeration of a real partitioned disk: a read-only loop device over an image with an MBR
// table, a FAT32 and an NTFS volume, probed by libblkid.
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "disk/disk_enumerator.h"
#include "disk/partitioned_image.h"
#include "disk/path_volume.h"
#include "disk/table_records.h"
#include "support/fixture_manifest.h"
#include "support/loop_device.h"
#include "support/temp_dir.h"

namespace torvane {
namespace {

using testing::LoopDevice;
using testing::PartitionedImageLayout;
using testing::TempDir;

std::vector<PartitionRecord> RecordsOfDisk(DiskEnumerator& disks, const std::string& name) {
    std::vector<PartitionRecord> all;
    std::vector<PartitionRecord> mine;
    EXPECT_EQ(disks.Enumerate(), 1);
    disks.CollectAll(&all);
    for (const PartitionRecord& record : all) {
        if (record.diskName == name)
            mine.push_back(record);
    }
    return mine;
}

// The image's partitions as the window lists them under its row: what the kernel and libblkid
// report for the same disk on a loop device.
TEST(ImagePartitions, AgreeWithTheKernelsViewOfTheSameDisk) {
    std::string why;
    if (!testing::CanUseLoopDevices(&why))
        GTEST_SKIP() << why;
    TempDir dir;
    const std::filesystem::path image = testing::MakePartitionedImage(dir.path());
    ASSERT_FALSE(image.empty()) << "sfdisk, mkfs.fat or mkntfs failed";
    std::vector<PartitionRecord> own;
    ASSERT_TRUE(ReadImagePartitions(image, &own));
    LoopDevice loop(image);
    ASSERT_TRUE(loop.attached());
    DiskEnumerator disks;
    const std::vector<PartitionRecord> kernel = RecordsOfDisk(disks, loop.name());
    ASSERT_EQ(own.size(), kernel.size());
    for (size_t i = 0; i < own.size(); ++i) {
        SCOPED_TRACE("partition " + std::to_string(own[i].partitionNumber));
        EXPECT_EQ(own[i].partitionNumber, kernel[i].partitionNumber);
        EXPECT_EQ(own[i].startSector, kernel[i].startSector);
        EXPECT_EQ(own[i].sectorCount, kernel[i].sectorCount);
        EXPECT_EQ(own[i].partitionType, kernel[i].partitionType);
        EXPECT_EQ(own[i].storedType, kernel[i].storedType);
        EXPECT_EQ(own[i].typeName, kernel[i].typeName);
        EXPECT_EQ(own[i].fileSystemName, kernel[i].fileSystemName);
        EXPECT_EQ(own[i].volumeLabel, kernel[i].volumeLabel);
        EXPECT_EQ(own[i].diskDevicePath, image.string());
    }
    // A partition image holds no table.
    EXPECT_FALSE(ReadImagePartitions(testing::FixtureImagePath("fat16"), &own));
}

TEST(DiskEnumeratorOnLoopDevice, ListsBothVolumesOfAnMbrDisk) {
    std::string why;
    if (!testing::CanUseLoopDevices(&why))
        GTEST_SKIP() << why;
    TempDir dir;
    const std::filesystem::path image = testing::MakePartitionedImage(dir.path());
    ASSERT_FALSE(image.empty()) << "sfdisk, mkfs.fat or mkntfs failed";
    LoopDevice loop(image);
    ASSERT_TRUE(loop.attached()) << "losetup could not attach " << image;

    DiskEnumerator disks;
    std::vector<PartitionRecord> records = RecordsOfDisk(disks, loop.name());
    // The 6144 sectors after the NTFS volume are less than a cylinder: no gap record.
    ASSERT_EQ(records.size(), 2u);
    using L = PartitionedImageLayout;
    const PartitionRecord& fat = records[0];
    EXPECT_EQ(fat.partitionNumber, 1);
    EXPECT_EQ(fat.partitionType, 11);
    EXPECT_EQ(fat.fileSystemName, "FAT32");
    EXPECT_EQ(fat.volumeLabel, L::kFatLabel);
    EXPECT_EQ(fat.startSector, L::kFatStart);
    EXPECT_EQ(fat.sectorCount, L::kFatSectors);
    EXPECT_EQ(fat.volumeDevicePath, loop.PartitionPath(1));
    EXPECT_EQ(fat.diskDevicePath, loop.path());
    EXPECT_EQ(fat.totalBytes, L::kFatSectors * 512);  // not mounted
    EXPECT_EQ(fat.freeBytes, 0u);
    const PartitionRecord& ntfs = records[1];
    EXPECT_EQ(ntfs.partitionNumber, 2);
    EXPECT_EQ(ntfs.partitionType, 7);
    EXPECT_EQ(ntfs.fileSystemName, "NTFS");
    EXPECT_EQ(ntfs.volumeLabel, L::kNtfsLabel);
    EXPECT_EQ(ntfs.startSector, L::kNtfsStart);
    EXPECT_EQ(ntfs.sectorCount, L::kNtfsSectors);
    EXPECT_EQ(ntfs.driveLetter, fat.driveLetter + 1);
    EXPECT_FALSE(disks.IsExternalDisk(fat.diskNumber));

    // Other tests attach and detach loop devices meanwhile, which renumbers the disks: ask for the
    // length under a number that stayed this disk's during the call.
    const auto [lengthResult, length] = testing::WithStableDiskNumber(loop, [&](int number) {
        uint64_t bytes = 0;
        const ErrorCode result = disks.GetDiskLength(number, &bytes);
        return std::pair{result, bytes};
    });
    ASSERT_EQ(lengthResult, 0);
    EXPECT_EQ(length, L::kDiskSectors * 512);

    // Mounted through ntfs-3g, whose mount carries an anonymous device number rather than the
    // partition's, the NTFS volume is found by its node and reports the file system's sizes.
    testing::ReadOnlyMount ntfsMount(loop.PartitionPath(2), dir / "ntfs", "ntfs-3g");
    ASSERT_TRUE(ntfsMount.mounted());
    records = RecordsOfDisk(disks, loop.name());
    ASSERT_EQ(records.size(), 2u);
    struct statvfs vfs {};
    ASSERT_EQ(::statvfs(ntfsMount.folder().c_str(), &vfs), 0);
    EXPECT_EQ(records[0].rootPath, "");
    EXPECT_EQ(records[1].rootPath, ntfsMount.folder().string());
    EXPECT_EQ(records[1].totalBytes, uint64_t{vfs.f_blocks} * vfs.f_frsize);
    EXPECT_EQ(records[1].freeBytes, uint64_t{vfs.f_bfree} * vfs.f_frsize);
    EXPECT_GT(records[1].freeBytes, 0u);
    EXPECT_LT(records[1].freeBytes, records[1].totalBytes);

    // What the image checks ask of a target path on that volume.
    std::string name;
    ASSERT_EQ(disks.GetFileSystemName(ntfsMount.folder() / "not-yet.img", &name), 0);
    EXPECT_EQ(name, "NTFS");
    uint64_t freeBytes = 0;
    ASSERT_EQ(DiskEnumerator::GetVolumeFreeBytes(ntfsMount.folder() / "not-yet.img", &freeBytes),
              0);
    EXPECT_EQ(freeBytes, uint64_t{vfs.f_bavail} * vfs.f_frsize);
}

// Disks without a partition table: a file system on the bare disk is a volume from sector 0; a
// disk with nothing recognisable on it is one whole-disk record.
TEST(DiskEnumeratorOnLoopDevice, BareDisksAreOneVolumeOrOneWholeDiskRecord) {
    std::string why;
    if (!testing::CanUseLoopDevices(&why))
        GTEST_SKIP() << why;
    TempDir dir;
    const std::filesystem::path blank = dir / "blank.img";
    std::ofstream(blank).close();
    std::filesystem::resize_file(blank, 8u << 20);
    struct Case {
        std::filesystem::path image;
        uint8_t type;
        const char* fileSystem;
        uint64_t freeBytes;  // of an unmounted volume 0; of a whole disk all of it
    };
    for (const Case& c :
         {Case{blank, 0, "", 8u << 20}, Case{testing::FixtureImagePath("fat16"), 6, "FAT", 0},
          Case{testing::FixtureImagePath("ntfs512"), 7, "NTFS", 0}}) {
        SCOPED_TRACE(c.image.string());
        LoopDevice loop(c.image);
        ASSERT_TRUE(loop.attached());
        DiskEnumerator disks;
        const std::vector<PartitionRecord> records = RecordsOfDisk(disks, loop.name());
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].partitionNumber, 0);
        EXPECT_EQ(records[0].partitionType, c.type);
        EXPECT_EQ(records[0].fileSystemName, c.fileSystem);
        EXPECT_EQ(records[0].startSector, 0u);
        EXPECT_EQ(records[0].sectorCount, std::filesystem::file_size(c.image) / 512);
        EXPECT_EQ(records[0].freeBytes, c.freeBytes);
    }
}

TEST(DiskEnumerator, FileSizesOfFilesAndMissingFiles) {
    TempDir dir;
    std::ofstream(dir / "f") << "12345";
    uint64_t size = 0;
    ASSERT_EQ(DiskEnumerator::GetFileSizeOf(dir / "f", &size), 0);
    EXPECT_EQ(size, 5u);
    EXPECT_EQ(DiskEnumerator::GetFileSizeOf(dir / "missing", &size), err::kFileNotFound);
}

// A target folder that does not exist yet is judged by the folder it will be created in, also
// when it is given relative to the working folder.
TEST(PathWritesReachDevice, TargetsNotMadeYetAreJudgedByTheirNearestExistingFolder) {
    TempDir dir;
    struct stat st {};
    ASSERT_EQ(::stat(dir.path().c_str(), &st), 0);
    const DeviceNumber here{major(st.st_dev), minor(st.st_dev)};
    if (here.major == 0)
        GTEST_SKIP() << "the temporary folder is not on a block device";
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    for (const std::filesystem::path& target :
         {dir / "out" / "photo", std::filesystem::path("out"), std::filesystem::path("out/photo"),
          std::filesystem::path(".")}) {
        SCOPED_TRACE(target.string());
        std::filesystem::path existing;
        EXPECT_TRUE(NearestExistingPath(target, &existing));
        EXPECT_TRUE(PathWritesReachDevice("/", target, here));
        // A neighbouring device number (another partition of the same disk) is not written.
        EXPECT_FALSE(PathWritesReachDevice("/", target, DeviceNumber{here.major, here.minor + 1}));
    }
    std::filesystem::current_path(previous);
}

// Writes into a file system of a loop device go into its backing file, and so reach the disk
// that file lies on.
TEST(PathWritesReachDevice, AFileSystemOnALoopDeviceReachesTheDiskOfItsBackingFile) {
    std::string why;
    if (!testing::CanUseLoopDevices(&why))
        GTEST_SKIP() << why;
    TempDir dir;
    struct stat st {};
    ASSERT_EQ(::stat(dir.path().c_str(), &st), 0);
    const DeviceNumber here{major(st.st_dev), minor(st.st_dev)};
    if (here.major == 0)
        GTEST_SKIP() << "the temporary folder is not on a block device";
    const std::filesystem::path image = dir / "inner.img";
    std::ofstream(image).close();
    std::filesystem::resize_file(image, 4u << 20);
    ASSERT_EQ(testing::RunCommand({"mkfs.ext4", "-q", "-F", image.string()}).exitCode, 0);
    testing::LoopDevice loop(image);
    ASSERT_TRUE(loop.attached());
    testing::ReadOnlyMount inner(loop.path(), dir / "inner");
    ASSERT_TRUE(inner.mounted());
    struct stat device {};
    ASSERT_EQ(::stat(loop.path().c_str(), &device), 0);
    const std::filesystem::path target = inner.folder() / "copy.img";
    EXPECT_TRUE(PathWritesReachDevice("/", target, {major(device.st_rdev), minor(device.st_rdev)}));
    EXPECT_TRUE(PathWritesReachDevice("/", target, here));
    EXPECT_FALSE(PathWritesReachDevice("/", target, DeviceNumber{here.major, here.minor + 1}));
}

}  // namespace
}  // namespace torvane
