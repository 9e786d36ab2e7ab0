// File-system detection on boot sectors and superblocks written by the real tools: the fixture
// images, volumes made here by mkntfs, mkfs.fat and mke2fs, and copies of their first sectors
// with single fields changed where a rule could plausibly be coded wrong.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "disk/file_system_detect.h"
#include "platform/binary.h"
#include "support/fixture_manifest.h"
#include "support/loop_device.h"
#include "support/temp_dir.h"

namespace torvane {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// Reads exactly kDetectionBytes. An image shorter than that fails the expectation, and the bytes
// that could not be read stay zero in the returned buffer.
Bytes VolumeStart(const fs::path& image) {
    Bytes bytes(kDetectionBytes);
    std::ifstream in(image, std::ios::binary);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    EXPECT_TRUE(in.good()) << image;
    return bytes;
}

// A volume made by a real tool over a sparse file of `bytes` bytes; the file is the last
// argument.
fs::path MakeVolume(const testing::TempDir& dir, const std::string& name, uint64_t bytes,
                    std::vector<std::string> command) {
    // Opening the stream creates the file, which resize_file needs, and empties one left from an
    // earlier call. Growing it from zero length then gives zeros throughout, so no old signature
    // can survive into the next volume of the same name.
    const fs::path file = dir / (name + ".img");
    std::ofstream(file, std::ios::binary).close();
    fs::resize_file(file, bytes);
    command.push_back(file.string());
    const testing::CommandResult made = testing::RunCommand(command);
    EXPECT_EQ(made.exitCode, 0) << command[0] << " failed for " << name;
    return file;
}

constexpr uint64_t kMiB = 1024 * 1024;

// The first 16 KiB of every volume the tests use, by name: the fixture images and volumes made
// here with the tools' own options.
class DetectionVolumes {
  public:
    // Runs the external tools once for each extra layout the fixture images do not cover. A
    // failing tool is reported as a test failure by MakeVolume, not thrown.
    DetectionVolumes() {
        for (const std::string_view name : testing::kFixtureImages)
            starts_[std::string(name)] = VolumeStart(testing::FixtureImagePath(name));
        // 65536 bytes per cluster over 512-byte sectors is 128 sectors per cluster.
        Make("ntfs 128 sectors per cluster", 64 * kMiB,
             {"mkntfs", "-F", "-Q", "-q", "-s", "512", "-c", "65536"});
        // 16 MiB is below 65536 sectors: only the 16-bit total is set.
        Make("fat16 small", 16 * kMiB, {"mkfs.fat", "-F", "16"});
        // The two block sizes differ in their first data block: 0 with 4 KiB blocks and 1 with 1
        // KiB blocks, because the superblock at byte 1024 then lies in block 1. Later cases swap
        // these values.
        Make("ext4 4k blocks", 32 * kMiB, {"mkfs.ext4", "-q", "-F", "-b", "4096"});
        Make("ext2 1k blocks", 8 * kMiB, {"mkfs.ext2", "-q", "-F", "-b", "1024"});
    }

    // Throws std::out_of_range for an unknown name, so a misspelt volume in a case table cannot
    // pass as an empty one.
    const Bytes& operator[](const std::string& name) const { return starts_.at(name); }

  private:
    // All volumes share one file name, and each call overwrites the image before it. Only the
    // first bytes are kept, under `name`.
    void Make(const std::string& name, uint64_t bytes, std::vector<std::string> command) {
        starts_[name] = VolumeStart(MakeVolume(dir_, "volume", bytes, std::move(command)));
    }

    testing::TempDir dir_;
    std::map<std::string, Bytes> starts_;
};

// Shares one set of volume starts among all tests of the suite, because making them runs several
// external programs. The shared bytes are handed out as const; a test that changes fields must
// work on its own copy.
class FileSystemDetectTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { volumes_ = new DetectionVolumes(); }
    // Deleting the volumes also ends the life of their TempDir. Resetting the pointer keeps a
    // later set-up from starting with a stale one.
    static void TearDownTestSuite() {
        delete volumes_;
        volumes_ = nullptr;
    }
    static const Bytes& Start(const std::string& name) { return (*volumes_)[name]; }

    static DetectionVolumes* volumes_;
};

DetectionVolumes* FileSystemDetectTest::volumes_ = nullptr;

// Returns a view, not a copy, so `start` must outlive it and hold at least kBootSectorBytes;
// first() does not check the length.
std::span<const uint8_t> BootSector(const Bytes& start) {
    return std::span<const uint8_t>(start).first(kBootSectorBytes);
}

// Field offsets inside this view count from the superblock, not from the start of the volume.
std::span<const uint8_t> Superblock(const Bytes& start) {
    return std::span<const uint8_t>(start).subspan(kExtSuperblockOffset, kExtSuperblockBytes);
}

// Runs every predicate on every volume, not just the one that should match. A rule that is too
// loose therefore fails here as well, for example a FAT test that accepts an NTFS boot sector,
// which also has a parameter block.
TEST_F(FileSystemDetectTest, RealVolumesAreClassified) {
    // Which FAT parameter-block test holds tells the FAT12/16 and FAT32 layouts apart.
    enum class Bpb { kNone, kFat1216, kFat32 };
    struct Case {
        std::string volume;
        FileSystemKind kind;
        Bpb bpb;
    };
    const Case cases[] = {
        {"fat12", FileSystemKind::kFat, Bpb::kFat1216},
        {"fat16", FileSystemKind::kFat, Bpb::kFat1216},
        {"fat16 small", FileSystemKind::kFat, Bpb::kFat1216},
        {"fat32", FileSystemKind::kFat, Bpb::kFat32},
        {"ntfs512", FileSystemKind::kNtfs, Bpb::kNone},
        {"ntfs4k", FileSystemKind::kNtfs, Bpb::kNone},
        {"ntfs64k", FileSystemKind::kNtfs, Bpb::kNone},
        {"ntfs 128 sectors per cluster", FileSystemKind::kNtfs, Bpb::kNone},
        {"ext4 4k blocks", FileSystemKind::kExt, Bpb::kNone},
        {"ext2 1k blocks", FileSystemKind::kExt, Bpb::kNone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.volume);
        const Bytes& start = Start(c.volume);
        EXPECT_EQ(ClassifyFileSystem(start), c.kind);
        EXPECT_EQ(IsNtfsBootSector(BootSector(start)), c.kind == FileSystemKind::kNtfs);
        EXPECT_EQ(IsFatBootSector(BootSector(start)), c.kind == FileSystemKind::kFat);
        // The two layout tests are checked apart from IsFatBootSector, so a FAT volume recognised
        // through the wrong layout is still caught.
        EXPECT_EQ(IsFat1216Bpb(BootSector(start)), c.bpb == Bpb::kFat1216);
        EXPECT_EQ(IsFat32Bpb(BootSector(start)), c.bpb == Bpb::kFat32);
        EXPECT_FALSE(IsEncryptedVolume(BootSector(start)));
        EXPECT_EQ(IsExtSuperblock(Superblock(start)), c.kind == FileSystemKind::kExt);
    }
}

// Overwrites bytes in place without a terminator and without a bounds check; offset plus length
// must stay within `bytes`. The eight characters of "-FVE-FS-" at 0x03 end at 0x0A, just before
// the bytes-per-sector field at 0x0B.
void PutText(Bytes& bytes, size_t offset, std::string_view text) {
    std::copy(text.begin(), text.end(), bytes.begin() + static_cast<std::ptrdiff_t>(offset));
}

// Eight "x", nineteen 0xFF, then 00 1F 2C at 0x1E0.
void PutBitLockerMarker(Bytes& bytes) {
    // The three pieces join without a gap: 0x1E0 to 0x1E7, then 0x1E8 to 0x1FA, then 0x1FB to
    // 0x1FD. The boot signature at 0x1FE stays as it was, so a sector with the marker differs from
    // a plain one only by the marker.
    PutText(bytes, 0x1E0, "xxxxxxxx");
    std::fill_n(bytes.begin() + 0x1E8, 19, 0xFF);
    bytes[0x1FB] = 0x00;
    bytes[0x1FC] = 0x1F;
    bytes[0x1FD] = 0x2C;
}

// `field` is the offset within the superblock, as in the ext layout; the superblock's own position
// is added here.
void SetExt32(Bytes& bytes, size_t field, uint32_t value) {
    StoreLe32(bytes, kExtSuperblockOffset + field, value);
}

// Each case starts from a volume that is recognised unchanged and edits only the fields its rule
// reads, so the resulting kind can be put down to that edit. Cases that keep their kind matter as
// much as those that lose it: they pin down checks that must not be stricter.
TEST_F(FileSystemDetectTest, ChangedFieldsDecideTheKind) {
    struct Case {
        std::string what;
        std::string volume;
        std::function<void(Bytes&)> change;
        FileSystemKind kind;
    };
    const Case cases[] = {
        {"BitLocker name on a FAT32 volume", "fat32",
         [](Bytes& b) { PutText(b, 0x03, "-FVE-FS-"); }, FileSystemKind::kOther},
        {"BitLocker marker at 0x1E0", "fat16", PutBitLockerMarker, FileSystemKind::kOther},
        {"marker with its last byte off", "fat16",
         [](Bytes& b) {
             // Puts the complete marker first and then spoils its last byte. Matching only a part
             // of the marker would wrongly hide this FAT16 volume.
             PutBitLockerMarker(b);
             b[0x1FD] = 0x2D;
         },
         FileSystemKind::kFat},
        {"FAT with 0 bytes per sector", "fat16", [](Bytes& b) { StoreLe16(b, 0x0B, 0); },
         FileSystemKind::kOther},
        {"FAT with 520 bytes per sector", "fat16", [](Bytes& b) { StoreLe16(b, 0x0B, 520); },
         FileSystemKind::kOther},
        {"NTFS with 0 bytes per sector", "ntfs512", [](Bytes& b) { StoreLe16(b, 0x0B, 0); },
         FileSystemKind::kNtfs},
        {"NTFS with 256 bytes per sector", "ntfs512", [](Bytes& b) { StoreLe16(b, 0x0B, 256); },
         FileSystemKind::kOther},
        {"NTFS with 3 sectors per cluster", "ntfs512", [](Bytes& b) { b[0x0D] = 3; },
         FileSystemKind::kOther},
        {"NTFS with a 32-bit FAT total", "ntfs512", [](Bytes& b) { b[0x22] = 1; },
         FileSystemKind::kOther},
        {"NTFS with no sectors", "ntfs512", [](Bytes& b) { StoreLe64(b, 0x28, 0); },
         FileSystemKind::kOther},
        // Reserved sectors beyond the volume: the count wraps to above 2^32 - 70000, more than
        // FAT32 takes. Signed or wider arithmetic would give a small count and call it FAT.
        {"reserved sectors wrap the cluster count", "fat16",
         [](Bytes& b) {
             // One sector per cluster leaves the wrapped difference undivided, close to 2^32 and
             // far above the FAT32 limit of about 2^28.
             StoreLe16(b, 0x0E, 0xFFFF);
             b[0x0D] = 1;
         },
         FileSystemKind::kOther},
        // The same wrapped count divided by 128 is in the FAT32 range, and the FAT16 parameter
        // block is still accepted there.
        {"wrapped count divided by 128 sectors per cluster", "fat16",
         [](Bytes& b) {
             // 2^32 / 128 is 2^25, so the count ends up just below 33,554,432 and under the limit.
             StoreLe16(b, 0x0E, 0xFFFF);
             b[0x0D] = 128;
         },
         FileSystemKind::kFat},
        {"FAT32 layout with fewer than 65525 clusters", "fat32", [](Bytes& b) { b[0x0D] = 128; },
         FileSystemKind::kFat},
        {"FAT16 layout with a FAT32 cluster count", "fat16",
         [](Bytes& b) { StoreLe32(b, 0x20, 4'000'000); }, FileSystemKind::kFat},
        {"cluster count above FAT32's", "fat32",
         [](Bytes& b) {
             // Sets the 32-bit sector total to its maximum. With one sector per cluster the count
             // stays near 2^32, this time without any wrap.
             StoreLe32(b, 0x20, 0xFFFFFFFF);
             b[0x0D] = 1;
         },
         FileSystemKind::kOther},
        {"FAT32 without the type name", "fat32", [](Bytes& b) { PutText(b, 0x52, "FAT     "); },
         FileSystemKind::kOther},
        {"FAT without the boot signature", "fat12", [](Bytes& b) { b[0x1FF] = 0; },
         FileSystemKind::kOther},
        {"ext with more inode groups than block groups", "ext4 4k blocks",
         [](Bytes& b) {
             // Halving the inodes per group doubles the number of groups computed from the inode
             // total, while the number computed from the blocks stays the same. The value is read
             // from the volume because mke2fs chooses it.
             const uint32_t perGroup = LoadLe32(b, kExtSuperblockOffset + 0x28);
             SetExt32(b, 0x28, perGroup / 2);
         },
         FileSystemKind::kOther},
        {"ext with 1 KiB blocks and first data block 0", "ext2 1k blocks",
         [](Bytes& b) { SetExt32(b, 0x14, 0); }, FileSystemKind::kOther},
        {"ext with 4 KiB blocks and first data block 1", "ext4 4k blocks",
         [](Bytes& b) { SetExt32(b, 0x14, 1); }, FileSystemKind::kOther},
        // 1024 << 40 is not 1024, so the first data block must be 0 (no shift of 40 is made).
        {"ext with an absurd log block size", "ext4 4k blocks",
         [](Bytes& b) { SetExt32(b, 0x18, 40); }, FileSystemKind::kExt},
        {"ext with first non-reserved inode 2", "ext4 4k blocks",
         [](Bytes& b) { SetExt32(b, 0x54, 2); }, FileSystemKind::kOther},
        {"ext with no inodes per group", "ext2 1k blocks", [](Bytes& b) { SetExt32(b, 0x28, 0); },
         FileSystemKind::kOther},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Copies the shared bytes, so one case's edit cannot leak into the next case or another
        // test.
        Bytes start = Start(c.volume);
        c.change(start);
        EXPECT_EQ(ClassifyFileSystem(start), c.kind);
    }
}

// The name at 0x03 lies outside the parameter block, so the FAT32 layout test still holds. Only
// IsFatBootSector takes encryption into account and refuses the volume.
TEST_F(FileSystemDetectTest, EncryptionMarksOnlyHideAValidFatVolume) {
    Bytes start = Start("fat32");
    PutText(start, 0x03, "-FVE-FS-");
    EXPECT_TRUE(IsEncryptedVolume(BootSector(start)));
    EXPECT_TRUE(IsFat32Bpb(BootSector(start)));
    EXPECT_FALSE(IsFatBootSector(BootSector(start)));
}

TEST_F(FileSystemDetectTest, ShortSpansNeverMatch) {
    using Predicate = bool (*)(std::span<const uint8_t>);
    // `needed` is the smallest length at which the test may match, counted from `offset`. For ext
    // it is 0x58: the last field read is the 4-byte first inode at 0x54.
    struct Case {
        const char* test;
        Predicate function;
        std::string volume;
        size_t offset;
        size_t needed;
    };
    const Case cases[] = {
        {"NTFS", IsNtfsBootSector, "ntfs512", 0, kBootSectorBytes},
        {"FAT", IsFatBootSector, "fat16", 0, kBootSectorBytes},
        {"FAT12/16", IsFat1216Bpb, "fat16", 0, kBootSectorBytes},
        {"FAT32", IsFat32Bpb, "fat32", 0, kBootSectorBytes},
        {"ext", IsExtSuperblock, "ext4 4k blocks", kExtSuperblockOffset, 0x58},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.test);
        const std::span<const uint8_t> start(Start(c.volume));
        // Checks both sides of the limit: exactly enough bytes match, one byte fewer does not, and
        // an empty span must be refused without being read.
        EXPECT_TRUE(c.function(start.subspan(c.offset, c.needed)));
        EXPECT_FALSE(c.function(start.subspan(c.offset, c.needed - 1)));
        EXPECT_FALSE(c.function({}));
    }
    // The encryption test needs its own copy, since no volume in the set carries a marker. Its
    // answer on a short span is false, meaning not recognised.
    Bytes marked = Start("fat16");
    PutBitLockerMarker(marked);
    EXPECT_TRUE(IsEncryptedVolume(std::span<const uint8_t>(marked).first(kBootSectorBytes)));
    EXPECT_FALSE(IsEncryptedVolume(std::span<const uint8_t>(marked).first(kBootSectorBytes - 1)));

    // Classification only needs what each test reads.
    const std::span<const uint8_t> fat(Start("fat16"));
    // The span ends before the superblock, so the ext test has to give way without spoiling the
    // FAT result.
    EXPECT_EQ(ClassifyFileSystem(fat.first(kBootSectorBytes)), FileSystemKind::kFat);
    const std::span<const uint8_t> ext(Start("ext4 4k blocks"));
    // With the superblock at 1024 this is 1112 bytes; at 1111 the last field is cut and the volume
    // is no longer recognised.
    EXPECT_EQ(ClassifyFileSystem(ext.first(kExtSuperblockOffset + 0x58)), FileSystemKind::kExt);
    EXPECT_EQ(ClassifyFileSystem(ext.first(kExtSuperblockOffset + 0x57)), FileSystemKind::kOther);
    EXPECT_EQ(ClassifyFileSystem({}), FileSystemKind::kOther);
}

}  // namespace
}  // namespace torvane
