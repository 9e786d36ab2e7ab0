// Whole-disk numbering on a fake /sys tree, and reading a real (loop) block device.

#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <string>

#include "disk/sector_source.h"
#include "disk/whole_disks.h"
#include "support/fixture_manifest.h"
#include "support/loop_device.h"
#include "support/synthetic_image.h"
#include "support/temp_dir.h"

namespace torvane {
namespace {

using testing::TempDir;

TEST(WholeDisks, NamesAreNumberedInKernelOrder) {
    struct Case {
        const char* a;
        const char* b;
    };
    // Comparing character by character would put "sdaa" before "sdz" and "loop10" before "loop2",
    // so these pairs need shorter letter suffixes first and digits compared as numbers.
    for (const Case& c : {Case{"sda", "sdb"}, Case{"sdz", "sdaa"}, Case{"loop2", "loop10"},
                          Case{"nvme0n1", "nvme0n2"}, Case{"nvme2n1", "nvme10n1"},
                          Case{"mmcblk0", "mmcblk1"}, Case{"sda", "vda"}}) {
        EXPECT_TRUE(DiskNameLess(c.a, c.b)) << c.a << " < " << c.b;
        // The swapped call must be false because sorting needs a strict order; a comparison that
        // answered true both ways would pass the first check alone.
        EXPECT_FALSE(DiskNameLess(c.b, c.a)) << c.b << " !< " << c.a;
    }
    for (const char* disk : {"sda", "sdab", "vdb", "nvme0n1", "mmcblk0", "loop7"}) {
        EXPECT_TRUE(IsNumberedDiskName(disk)) << disk;
    }
    // A partition suffix such as "1" or "p1" disqualifies a name, and so does a missing number:
    // "nvme0" has no namespace and "loop" no digits.
    for (const char* other : {"sda1", "nvme0n1p1", "nvme0", "mmcblk0p1", "mmcblk0boot0", "sr0",
                              "ram0", "dm-0", "zram0", "md0", "loop"}) {
        EXPECT_FALSE(IsNumberedDiskName(other)) << other;
    }
}

// A fake root with /sys/block entries and /dev nodes that are plain image files.
TEST(WholeDisks, FakeTreeListsAttachedDisksOnlyAndOpensByNumber) {
    TempDir root;
    // Created out of order, so the expected list also proves sorting. sr0 and dm-0 fail on their
    // names; loop0 has a valid name but gets no backing file below.
    for (const char* name : {"sdb", "loop0", "loop1", "sda", "sr0", "dm-0", "nvme0n1"}) {
        std::filesystem::create_directories(root / "sys/block" / name);
    }
    std::filesystem::create_directories(root / "sys/block/loop1/loop");
    std::ofstream(root / "sys/block/loop1/loop/backing_file") << "/images/x.img\n";
    // Positions in this list are the drive numbers used below: sda 0, sdb 1, loop1 2, nvme0n1 3.
    EXPECT_EQ(ListWholeDisks(root.path()),
              (std::vector<std::string>{"sda", "sdb", "loop1", "nvme0n1"}));

    std::filesystem::create_directories(root / "dev");
    // Of these 40 sectors the text fills the start of the last one: 512 * 39 is byte 19968, sector
    // 39.
    testing::SyntheticImage disk(512 * 40);
    disk.PutText(512 * 39, "last sector of sdb");
    disk.WriteTo(root / "dev/sdb");
    SectorSource source;
    ASSERT_EQ(OpenPhysicalDrive(&source, 1, root.path()), 0);
    EXPECT_EQ(source.sectorCount, 40u);
    std::array<uint8_t, 512> sector{};
    uint64_t read = 0;
    ASSERT_EQ(ReadSectors(1, source, sector, 39, 512, &read), 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(sector.data()), 18), "last sector of sdb");

    // Four disks take the numbers 0 to 3, so 4 is the first one past the end.
    EXPECT_EQ(OpenPhysicalDrive(&source, 4, root.path()), err::kFileNotFound);
    EXPECT_EQ(OpenPhysicalDrive(&source, -1, root.path()), err::kFileNotFound);
    EXPECT_EQ(OpenPhysicalDrive(&source, 0, root.path()), err::kFileNotFound);  // no /dev/sda node
}

TEST(BlockDevice, ReadOnlyLoopDeviceReadsLikeItsImage) {
    std::string why;
    if (!testing::CanUseLoopDevices(&why))
        GTEST_SKIP() << why;
    const std::filesystem::path image = testing::FixtureDir() / "fat16.img";
    ASSERT_TRUE(std::filesystem::exists(image)) << image;
    testing::LoopDevice loop(image);
    ASSERT_TRUE(loop.attached()) << "losetup could not attach " << image;

    SectorSource byPath;
    ASSERT_EQ(OpenBlockDevice(loop.path(), &byPath), 0);
    SectorSource imageSource;
    ASSERT_EQ(OpenImageFile(image, &imageSource), 0);
    // Sizes are compared in bytes because the device reports its own sector size, while the image
    // is counted in 512-byte sectors.
    EXPECT_EQ(byPath.sectorCount * byPath.sectorSize, imageSource.sectorCount * 512);

    // The same device found by its disk number.
    const int diskNumber = loop.DiskNumber();
    ASSERT_GE(diskNumber, 0) << loop.name() << " is not among the numbered disks";
    SectorSource byNumber;
    ASSERT_EQ(OpenPhysicalDrive(&byNumber, diskNumber), 0);
    EXPECT_EQ(byNumber.sectorCount, byPath.sectorCount);

    // Compare the first, a middle and the last 64 sectors with the image file.
    const uint64_t count = 64;
    // The last start leaves exactly 64 sectors to the end. The subtraction is unsigned and would
    // wrap for an image under 64 sectors; the middle read needs at least 128 to stay inside.
    for (const uint64_t lba :
         {uint64_t{0}, imageSource.sectorCount / 2, imageSource.sectorCount - count}) {
        std::vector<uint8_t> fromDevice(count * 512), fromImage(count * 512);
        uint64_t a = 0, b = 0;
        ASSERT_EQ(ReadSectors(count, byNumber, fromDevice, lba, 512, &a), 0);
        ASSERT_EQ(ReadSectors(count, imageSource, fromImage, lba, 512, &b), 0);
        EXPECT_EQ(fromDevice, fromImage) << "at sector " << lba;
    }
    std::vector<uint8_t> past(512);
    uint64_t read = 0;
    // Valid sectors end at sectorCount - 1, so this start must give status 87, not success with a
    // short count.
    EXPECT_EQ(ReadSectors(1, byNumber, past, byNumber.sectorCount, 512, &read), 87);
}

}  // namespace
}  // namespace torvane
