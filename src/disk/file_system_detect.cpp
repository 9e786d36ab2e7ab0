#include "disk/file_system_detect.h"

#include <algorithm>
#include <bit>
#include <initializer_list>
#include <string_view>

#include "disk/boot_sector.h"
#include "platform/binary.h"

namespace torvane {

namespace {

using namespace boot_sector;

// Where BitLocker leaves its marker in a boot sector.
constexpr size_t kBitLockerMarker = 0x1E0;

// ext superblock fields, from the superblock's start.
constexpr size_t kExtInodesCount = 0x00;
constexpr size_t kExtBlocksCount = 0x04;
constexpr size_t kExtFirstDataBlock = 0x14;
constexpr size_t kExtLogBlockSize = 0x18;
constexpr size_t kExtBlocksPerGroup = 0x20;
constexpr size_t kExtInodesPerGroup = 0x28;
constexpr size_t kExtMagic = 0x38;
constexpr size_t kExtFirstInode = 0x54;
// The highest field tested ends here: 0x54 + 4 = 88 bytes, the shortest superblock that
// IsExtSuperblock accepts.
constexpr size_t kExtFieldsEnd = kExtFirstInode + 4;
constexpr uint16_t kExtMagicValue = 0xEF53;

// Cluster counts below this are FAT12 or FAT16 (FAT12 ends at 4085, inside the same range);
// below the second, FAT32.
constexpr uint32_t kFat16ClusterLimit = 65525;
constexpr uint32_t kFat32ClusterLimit = 0x0FFFFFF0;

bool BytesEqual(std::span<const uint8_t> data, size_t offset, std::string_view text) {
    // std::equal takes no end for its second range, so this check is what keeps it from reading
    // past the data.
    if (!Fits(data, offset, text.size()))
        return false;
    // The cast to uint8_t makes the comparison bytewise whether char is signed or not.
    return std::equal(text.begin(), text.end(), data.begin() + static_cast<std::ptrdiff_t>(offset),
                      [](char c, uint8_t b) { return static_cast<uint8_t>(c) == b; });
}

struct Field {
    size_t offset;
    size_t width;
};

bool AllZero(std::span<const uint8_t> data, std::initializer_list<Field> fields) {
    return std::all_of(fields.begin(), fields.end(), [&](Field field) {
        return Fits(data, field.offset, field.width) &&
               std::all_of(data.begin() + static_cast<std::ptrdiff_t>(field.offset),
                           data.begin() + static_cast<std::ptrdiff_t>(field.offset + field.width),
                           [](uint8_t b) { return b == 0; });
    });
}

bool HasBootSignature(std::span<const uint8_t> sector) {
    return LoadU8(sector, kSignature) == 0x55 && LoadU8(sector, kSignature + 1) == 0xAA;
}

bool IsBootSectorLength(std::span<const uint8_t> sector) {
    return sector.size() >= kBootSectorBytes;
}

}  // namespace

bool IsNtfsBootSector(std::span<const uint8_t> sector) {
    if (!IsBootSectorLength(sector))
        return false;
    return BytesEqual(sector, kOemName, kNtfsOemName) &&
           LoadLe16(sector, kBytesPerSector) % 512 == 0 &&
           LoadLe16(sector, kReservedSectors) == 0 &&
           std::has_single_bit(LoadU8(sector, kSectorsPerCluster)) &&
           LoadLe64(sector, kNtfsTotalSectors) != 0 &&
           // The FAT layout fields stay zero on NTFS.
           AllZero(sector, {{kFatCount, 1},
                            {kRootEntries, 2},
                            {kTotalSectors16, 2},
                            {kFatSectors16, 2},
                            {kTotalSectors32, 4}}) &&
           HasBootSignature(sector);
}

bool IsFat1216Bpb(std::span<const uint8_t> sector) {
    if (!IsBootSectorLength(sector))
        return false;
    return LoadU8(sector, kFatCount) != 0 &&
           (LoadLe16(sector, kTotalSectors16) != 0 || LoadLe32(sector, kTotalSectors32) != 0) &&
           std::has_single_bit(LoadU8(sector, kSectorsPerCluster)) &&
           LoadLe16(sector, kFatSectors16) >= 1 && HasBootSignature(sector);
}

bool IsFat32Bpb(std::span<const uint8_t> sector) {
    if (!IsBootSectorLength(sector))
        return false;
    return BytesEqual(sector, kFat32TypeName, kFat32Type) && LoadU8(sector, kFatCount) != 0 &&
           LoadLe32(sector, kTotalSectors32) != 0 &&
           std::has_single_bit(LoadU8(sector, kSectorsPerCluster)) &&
           LoadLe32(sector, kFatSectors32) >= 1 && HasBootSignature(sector);
}

bool IsEncryptedVolume(std::span<const uint8_t> sector) {
    if (!IsBootSectorLength(sector))
        return false;
    // Either sign is enough: this name returns at once, and a sector without it can still match by
    // the marker below.
    if (BytesEqual(sector, kOemName, "-FVE-FS-"))
        return true;
    // Eight "x", nineteen 0xFF, then 00 1F 2C.
    size_t offset = kBitLockerMarker;
    // The offset runs on through both loops: the "x" bytes fill 0x1E0 to 0x1E7, the 0xFF bytes
    // 0x1E8 to 0x1FA, and the last three 0x1FB to 0x1FD, right before the boot signature.
    for (size_t i = 0; i < 8; ++i, ++offset) {
        if (LoadU8(sector, offset) != 'x')
            return false;
    }
    for (size_t i = 0; i < 19; ++i, ++offset) {
        if (LoadU8(sector, offset) != 0xFF)
            return false;
    }
    return LoadU8(sector, offset) == 0x00 && LoadU8(sector, offset + 1) == 0x1F &&
           LoadU8(sector, offset + 2) == 0x2C;
}

bool IsFatBootSector(std::span<const uint8_t> sector) {
    // Encrypted volumes are refused before the layout is judged, because their boot sector may
    // still carry fields that pass as FAT.
    if (!IsBootSectorLength(sector) || IsEncryptedVolume(sector))
        return false;
    const uint16_t fatSize16 = LoadLe16(sector, kFatSectors16);
    // The 16-bit FAT size wins when it is set. The sector total below goes the other way round:
    // the 32-bit field wins, and the 16-bit one is the fallback.
    const uint32_t fatSize = fatSize16 != 0 ? fatSize16 : LoadLe32(sector, kFatSectors32);
    const uint32_t total32 = LoadLe32(sector, kTotalSectors32);
    const uint32_t totalSectors = total32 != 0 ? total32 : LoadLe16(sector, kTotalSectors16);
    const uint32_t bytesPerSector = LoadLe16(sector, kBytesPerSector);
    const uint32_t sectorsPerCluster = LoadU8(sector, kSectorsPerCluster);
    // Both values are divisors below, so zero must be refused here. Whether the cluster size is a
    // power of two is left to the BPB tests.
    if (bytesPerSector == 0 || bytesPerSector % 512 != 0 || sectorsPerCluster == 0)
        return false;
    // A root directory entry takes 32 bytes: 512 entries in 512-byte sectors give 512 * 32 / 512 =
    // 32 sectors.
    const uint32_t rootSectors = uint32_t{LoadLe16(sector, kRootEntries)} * 32 / bytesPerSector;
    // Unsigned 32-bit on purpose: a layout larger than the volume wraps to a huge count, which
    // fails both ranges unless many sectors per cluster divide it back into them.
    const uint32_t fatCount = LoadU8(sector, kFatCount);
    // With 204800 sectors, 32 root sectors, two FATs of 200, 1 reserved sector and 4 sectors per
    // cluster, this is 204367 / 4 = 51091, inside the first range. When 200 reserved sectors
    // exceed a total of 100, the difference wraps to 4294967196; 64 sectors per cluster bring that
    // down to 67108862, inside the second range.
    const uint32_t clusters =
        (totalSectors - rootSectors - fatCount * fatSize - LoadLe16(sector, kReservedSectors)) /
        sectorsPerCluster;
    // Both ranges run the same two tests, so the count sets their order and not the answer. A
    // count at or above the second limit is what turns the answer to false.
    if (clusters < kFat16ClusterLimit)
        return IsFat1216Bpb(sector) || IsFat32Bpb(sector);
    if (clusters < kFat32ClusterLimit)
        return IsFat32Bpb(sector) || IsFat1216Bpb(sector);
    return false;
}

bool IsExtSuperblock(std::span<const uint8_t> superblock) {
    if (superblock.size() < kExtFieldsEnd)
        return false;
    const uint32_t inodes = LoadLe32(superblock, kExtInodesCount);
    const uint32_t blocks = LoadLe32(superblock, kExtBlocksCount);
    const uint32_t firstDataBlock = LoadLe32(superblock, kExtFirstDataBlock);
    const uint32_t logBlockSize = LoadLe32(superblock, kExtLogBlockSize);
    const uint32_t blocksPerGroup = LoadLe32(superblock, kExtBlocksPerGroup);
    const uint32_t inodesPerGroup = LoadLe32(superblock, kExtInodesPerGroup);
    const uint32_t firstInode = LoadLe32(superblock, kExtFirstInode);
    // Zero group sizes would divide by zero below, and zero inodes would wrap in the subtraction.
    // Inode 2 is the ext root directory, so the first ordinary inode must lie above it.
    if (LoadLe16(superblock, kExtMagic) != kExtMagicValue || inodes == 0 || blocks == 0 ||
        blocksPerGroup == 0 || inodesPerGroup == 0 || firstInode <= 2) {
        return false;
    }
    // Subtracting 1 before the division and adding 1 after it rounds up, so a partly filled last
    // group counts. 262144 blocks from block 0 at 32768 per group give 262143 / 32768 + 1 = 8,
    // which matches 65536 inodes at 8192 per group. A senseless first data block may wrap the
    // difference, but the return below accepts nothing except 0 or 1 for it.
    const uint32_t blockGroups = (blocks - firstDataBlock - 1) / blocksPerGroup + 1;
    const uint32_t inodeGroups = (inodes - 1) / inodesPerGroup + 1;
    // 1024 << logBlockSize equals 1024 only for a shift of 0 (1 KiB blocks), whose first data
    // block is 1; every larger block size starts at block 0.
    const uint32_t expectedFirstDataBlock = logBlockSize == 0 ? 1 : 0;
    return blockGroups == inodeGroups && firstDataBlock == expectedFirstDataBlock &&
           inodes > firstInode;
}

FileSystemKind ClassifyFileSystem(std::span<const uint8_t> volumeStart) {
    // A span may not be cut longer than it is, hence the minimum; a buffer under 512 bytes yields
    // a short sector that the tests refuse.
    const std::span<const uint8_t> bootSector =
        volumeStart.first(std::min(volumeStart.size(), kBootSectorBytes));
    if (IsNtfsBootSector(bootSector))
        return FileSystemKind::kNtfs;
    if (IsFatBootSector(bootSector))
        return FileSystemKind::kFat;
    // The strict comparison keeps the subtraction below from wrapping. A buffer of 1100 bytes
    // leaves 76 for the superblock, fewer than the 88 needed, and ends as kOther.
    if (volumeStart.size() > kExtSuperblockOffset) {
        const std::span<const uint8_t> superblock = volumeStart.subspan(
            kExtSuperblockOffset,
            std::min(volumeStart.size() - kExtSuperblockOffset, kExtSuperblockBytes));
        if (IsExtSuperblock(superblock))
            return FileSystemKind::kExt;
    }
    return FileSystemKind::kOther;
}

const char* FileSystemKindName(FileSystemKind kind) {
    switch (kind) {
        case FileSystemKind::kNtfs: return "NTFS";
        case FileSystemKind::kFat: return "FAT";
        case FileSystemKind::kExt: return "ext";
        case FileSystemKind::kOther: break;
    }
    return "other";
}

}  // namespace torvane
