// The volume state figure: free bytes of a mounted file system, a content fingerprint otherwise.
#include <gtest/gtest.h>

#include <vector>

#include "results/volume_state.h"
#include "support/synthetic_image.h"
#include "support/temp_dir.h"

namespace torvane {
namespace {

using testing::SyntheticImage;

constexpr uint64_t kVolumeBytes = 8ULL << 20;
constexpr uint64_t kStart = 128;  // the volume starts at this sector of the disk
// The disk has 16384 sectors; less the 128 in front, 16256 remain, so the volume ends exactly at
// the disk's last sector.
constexpr uint64_t kSectors = kVolumeBytes / 512 - kStart;

uint64_t Fingerprint(const SyntheticImage& image) {
    SectorSource source = image.ToSource();
    return VolumeContentFingerprint(source, kStart, kSectors);
}

TEST(VolumeFingerprint, ChangesWithTheSampledContentAndItsSize) {
    SyntheticImage image(kVolumeBytes);
    for (uint64_t lba = 0; lba < kVolumeBytes / 512; lba += 97)
        image.MarkSector(lba);
    const uint64_t base = Fingerprint(image);
    EXPECT_NE(base, 0u);
    EXPECT_EQ(Fingerprint(image), base);

    struct Case {
        const char* what;
        uint64_t byte;  // offset on the disk
    };
    // The last offset is 16256 / 63 = 258, times 31 = 7998 sectors into the volume, which is disk
    // sector 8126. These offsets must stay on bytes that VolumeContentFingerprint samples, or the
    // changed image would give the base figure again.
    for (const Case c :
         {Case{"boot sector", kStart * 512 + 3}, Case{"FAT area", kStart * 512 + 600 * 1024},
          Case{"backup boot sector", kVolumeBytes - 512},
          Case{"a sample", (kStart + kSectors / 63 * 31) * 512 + 100}}) {
        SyntheticImage changed = image;
        // Flipping one bit guarantees a different byte whatever the image held there, which
        // writing a fixed value would not.
        changed.PutU8(c.byte, static_cast<uint8_t>(changed.bytes()[c.byte] ^ 0x40));
        EXPECT_NE(Fingerprint(changed), base) << c.what;
    }
    // Bytes before the volume are not part of it.
    SyntheticImage outside = image;
    outside.PutU8(100, 0x77);
    EXPECT_EQ(Fingerprint(outside), base);

    SectorSource source = image.ToSource();
    EXPECT_NE(VolumeContentFingerprint(source, kStart, kSectors - 1), base);
    EXPECT_EQ(VolumeContentFingerprint(source, kStart, 0), 0u);
    // This asks for 16385 sectors, one more than the whole disk holds.
    EXPECT_EQ(VolumeContentFingerprint(source, kStart, kSectors + kStart + 1), 0u);  // past the end
}

TEST(VolumeFingerprint, AnUnreadableSampleGivesNoFigure) {
    SyntheticImage image(kVolumeBytes);
    auto device = image.ToDevice();
    // One bad byte inside the volume's first sector is enough, and it is set before the device is
    // moved into the source.
    device->AddBadRange(kStart * 512 + 10, 1);
    SectorSource source;
    OpenMemorySource(std::move(device), kVolumeBytes, &source);
    EXPECT_EQ(VolumeContentFingerprint(source, kStart, kSectors), 0u);

    VolumeLocation location;
    location.source = &source;
    location.startSector = kStart;
    location.sectorCount = kSectors;
    // With no mount point set, the call falls back to the fingerprint, so its 0 comes through
    // here.
    EXPECT_EQ(GetVolumeFreeBytes(location), 0u);
}

TEST(VolumeFreeBytes, MountedVolumesReportTheirFreeSpace) {
    testing::TempDir temp;
    EXPECT_GT(MountedVolumeFreeBytes(temp.path()), 0u);
    EXPECT_EQ(MountedVolumeFreeBytes(temp / "missing"), 0u);
    EXPECT_EQ(MountedVolumeFreeBytes(""), 0u);

    // A mount point wins over a sector source; nothing known gives 0.
    VolumeLocation location;
    EXPECT_EQ(GetVolumeFreeBytes(location), 0u);
    location.mountPoint = temp.path();
    SyntheticImage image(1 << 20);
    SectorSource source = image.ToSource();
    location.source = &source;
    // 2048 sectors of 512 bytes cover the whole 1 MiB image, so the fingerprint is a real
    // alternative that the mount point has to beat.
    location.sectorCount = 2048;
    EXPECT_GT(GetVolumeFreeBytes(location), 0u);
    EXPECT_NE(GetVolumeFreeBytes(location), VolumeContentFingerprint(source, 0, 2048));
}

}  // namespace
}  // namespace torvane
