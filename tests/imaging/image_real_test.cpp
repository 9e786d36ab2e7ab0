// Imaging real block devices: a partition and the whole of a read-only loop device, compared
// byte for byte with the image file underneath.
#include <gtest/gtest.h>

#include <string>

#include "disk/partitioned_image.h"
#include "disk/volume_probe.h"
#include "imaging/image_test_util.h"
#include "imaging/image_writer.h"
#include "support/loop_device.h"
#include "support/temp_dir.h"

namespace torvane {
namespace {

using testing::PartitionedImageLayout;

TEST(ImageWriterOnLoopDevice, PartitionAndWholeDiskImagesEqualTheirSource) {
    std::string why;
    if (!testing::CanUseLoopDevices(&why))
        GTEST_SKIP() << why;
    testing::TempDir dir;
    const std::filesystem::path image = testing::MakePartitionedImage(dir.path());
    ASSERT_FALSE(image.empty()) << "sfdisk, mkfs.fat or mkntfs failed";
    testing::LoopDevice loop(image);
    ASSERT_TRUE(loop.attached());
    using L = PartitionedImageLayout;
    std::string where;

    // The FAT32 partition: the image starts with its boot sector and is a FAT32 volume itself.
    uint64_t lastDone = 0;
    ImageWriter writer;
    writer.progress = [](void* user, int, uint64_t done, uint64_t, int32_t) {
        *static_cast<uint64_t*>(user) = done;
        return 0;
    };
    const std::filesystem::path fatImage = dir / "fat.img";
    ASSERT_EQ(OpenImageWriterOnDevice(&writer, fatImage, loop.path(), L::kFatStart, L::kFatSectors,
                                      &lastDone),
              0);
    ASSERT_EQ(CopyImage(&writer), 0);
    EXPECT_EQ(lastDone, L::kFatSectors);
    EXPECT_TRUE(testing::FileRegionEquals(image, L::kFatStart * 512, fatImage, L::kFatSectors * 512,
                                          &where))
        << where;
    VolumeProbe probe;
    ASSERT_TRUE(MakeBlkidProber()->Probe(fatImage, &probe));
    EXPECT_EQ(FileSystemNameOf(probe), "FAT32");
    EXPECT_EQ(probe.label, L::kFatLabel);

    // The whole disk, count 0: every sector of the device.
    const std::filesystem::path diskImage = dir / "disk-copy.img";
    ASSERT_EQ(OpenImageWriterOnDevice(&writer, diskImage, loop.path(), 0, 0, &lastDone), 0);
    EXPECT_EQ(writer.sectorCount, L::kDiskSectors);
    ASSERT_EQ(CopyImage(&writer), 0);
    EXPECT_TRUE(testing::FileRegionEquals(image, 0, diskImage, L::kDiskSectors * 512, &where))
        << where;

    // Read-only device: the target can never be the device node itself.
    EXPECT_EQ(OpenImageWriterOnDevice(&writer, loop.path(), loop.path(), 0, 0, nullptr),
              err::kInvalidParameter);
}

}  // namespace
}  // namespace torvane
