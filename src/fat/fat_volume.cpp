#include "fat/fat_volume.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <string_view>

#include "disk/boot_sector.h"
#include "platform/binary.h"

namespace torvane {
namespace {

// Highest cluster numbers each FAT width can address; the values above are reserved marks.
constexpr uint32_t kFat12MaxCluster = 0xFF6;
constexpr uint32_t kFat16MaxCluster = 0xFFF6;
constexpr uint32_t kFat32MaxCluster = 0x0FFFFFF6;
constexpr uint32_t kFat32EntryMask = 0x0FFFFFFF;

bool HasFat32TypeField(std::span<const uint8_t> boot) {
    using boot_sector::kFat32Type, boot_sector::kFat32TypeName;
    if (!Fits(boot, kFat32TypeName, kFat32Type.size()))
        return false;
    return std::memcmp(boot.data() + kFat32TypeName, kFat32Type.data(), kFat32Type.size()) == 0;
}

// Clusters 2.. that `sectors` sectors from the volume start hold after the data area begins.
uint64_t LastClusterWithin(uint64_t sectors, uint32_t dataStart, uint32_t sectorsPerCluster) {
    // With no room for data the answer is 1, one below the first cluster number, so IsDataCluster
    // rejects every cluster.
    if (sectors <= dataStart)
        return 1;
    // Numbering starts at 2, so n clusters end at n + 1: 1000 sectors with data from 100 and 4 per
    // cluster give 225 clusters, the last being 226. A partial cluster at the end is dropped.
    return (sectors - dataStart) / sectorsPerCluster + 1;
}

uint64_t FatEntriesIn(uint64_t fatBytes, FatKind kind) {
    switch (kind) {
        // Two 12-bit entries share three bytes, so 4608 bytes hold 3072 entries.
        case FatKind::kFat12: return fatBytes * 2 / 3;
        case FatKind::kFat16: return fatBytes / 2;
        case FatKind::kFat32: return fatBytes / 4;
    }
    return 0;
}

uint32_t MaxClusterOf(FatKind kind) {
    switch (kind) {
        case FatKind::kFat12: return kFat12MaxCluster;
        case FatKind::kFat16: return kFat16MaxCluster;
        case FatKind::kFat32: return kFat32MaxCluster;
    }
    return 1;
}

}  // namespace

ErrorCode ParseFatBootSector(std::span<const uint8_t> boot, uint64_t volumeBytes,
                             FatGeometry* out) {
    FatGeometry g;
    g.bytesPerSector = LoadLe16(boot, boot_sector::kBytesPerSector);
    if (!boot_sector::IsSupportedSectorSize(g.bytesPerSector))
        return err::kInvalidParameter;
    g.sectorsPerCluster = LoadU8(boot, boot_sector::kSectorsPerCluster);
    if (!std::has_single_bit(g.sectorsPerCluster))
        return err::kInvalidParameter;
    g.reservedSectors = LoadLe16(boot, boot_sector::kReservedSectors);
    g.fatCount = LoadU8(boot, boot_sector::kFatCount);
    const uint32_t rootEntries = LoadLe16(boot, boot_sector::kRootEntries);
    const uint32_t total32 = LoadLe32(boot, boot_sector::kTotalSectors32);
    g.totalSectors = total32 != 0 ? total32 : LoadLe16(boot, boot_sector::kTotalSectors16);

    const bool fat32 = HasFat32TypeField(boot);
    uint64_t dataStart = 0;
    if (fat32) {
        g.sectorsPerFat = LoadLe32(boot, boot_sector::kFatSectors32);
        g.rootCluster = LoadLe32(boot, boot_sector::kRootCluster);
        dataStart = uint64_t{g.reservedSectors} + uint64_t{g.fatCount} * g.sectorsPerFat;
    } else {
        g.sectorsPerFat = LoadLe16(boot, boot_sector::kFatSectors16);
        // The fixed root directory takes the sectors its entry count needs.
        g.rootDirSectors = (rootEntries * 32 + g.bytesPerSector - 1) / g.bytesPerSector;
        dataStart =
            uint64_t{g.reservedSectors} + uint64_t{g.fatCount} * g.sectorsPerFat + g.rootDirSectors;
    }
    if (dataStart > std::numeric_limits<uint32_t>::max())
        return err::kInvalidParameter;
    g.dataStart = static_cast<uint32_t>(dataStart);

    const uint64_t byTotal = LastClusterWithin(g.totalSectors, g.dataStart, g.sectorsPerCluster);
    if (fat32)
        g.kind = FatKind::kFat32;
    else
        g.kind = byTotal - 1 < kFat12ClusterLimit ? FatKind::kFat12 : FatKind::kFat16;

    const uint64_t fatEntries = FatEntriesIn(uint64_t{g.sectorsPerFat} * g.bytesPerSector, g.kind);
    const uint64_t byVolume =
        LastClusterWithin(volumeBytes / g.bytesPerSector, g.dataStart, g.sectorsPerCluster);
    uint64_t last = std::min({byTotal, byVolume, uint64_t{MaxClusterOf(g.kind)}});
    last = std::min(last, fatEntries == 0 ? uint64_t{1} : fatEntries - 1);
    g.lastCluster = static_cast<uint32_t>(std::max<uint64_t>(last, 1));
    *out = g;
    return err::kSuccess;
}

void FatTable::Reset(const FatGeometry& geometry, uint64_t fatStart) {
    geometry_ = geometry;
    fatStart_ = fatStart;
    fatBytes_ = uint64_t{geometry.sectorsPerFat} * geometry.bytesPerSector;
    // Bytes cached from an earlier FAT must not answer lookups in this one.
    window_.clear();
    windowOffset_ = 0;
    windowSpan_ = 0;
    windowValid_ = false;
}

// Loads the window from the sector holding byteOffset. The offset must lie inside the FAT, which
// Entry checks first; otherwise the subtraction for the span would wrap.
ErrorCode FatTable::FillWindow(SectorSource& source, uint64_t byteOffset) {
    const uint32_t sectorSize = geometry_.bytesPerSector;
    const uint64_t firstSector = byteOffset / sectorSize;
    windowOffset_ = firstSector * sectorSize;
    const uint64_t span = std::min<uint64_t>(kFatWindowBytes, fatBytes_ - windowOffset_);
    uint64_t count = (span + sectorSize - 1) / sectorSize;
    windowSpan_ = static_cast<size_t>(count * sectorSize);
    window_.assign(windowSpan_, 0);
    // The offset and span have already moved, so the window stays invalid until the read succeeds;
    // an early return then forces a new read.
    windowValid_ = false;

    const uint64_t lba = fatStart_ + firstSector;
    uint64_t got = 0;
    ErrorCode rc = ReadSectors(count, source, window_, lba, sectorSize, &got);
    if (rc == err::kInvalidParameter && source.IsOpen() && lba < source.sectorCount) {
        // The source ends inside the window: read the sectors it has.
        count = std::min(count, source.sectorCount - lba);
        rc = ReadSectors(count, source, window_, lba, sectorSize, &got);
    }
    // A read fault goes on for now, because the sectors before the bad one may have arrived; `got`
    // tells how many.
    if (rc != err::kSuccess && rc != err::kReadFault)
        return rc;
    if (got == 0)
        return err::kReadFault;
    if (rc == err::kReadFault) {
        // A sector that failed is no run of free entries: the window ends before it, and a
        // lookup past that reads it again and fails.
        windowSpan_ = static_cast<size_t>(got * sectorSize);
    }
    // Sectors past the end of the source stand for free entries.
    std::fill(window_.begin() + static_cast<std::ptrdiff_t>(got * sectorSize), window_.end(), 0);
    windowValid_ = true;
    return err::kSuccess;
}

ErrorCode FatTable::Entry(SectorSource& source, uint32_t cluster, uint32_t* value) {
    uint64_t offset = 0;
    size_t width = 2;
    switch (geometry_.kind) {
        // An entry takes a byte and a half: cluster 4 starts at byte 6, cluster 5 at byte 7, and
        // they share byte 7.
        case FatKind::kFat12: offset = uint64_t{cluster} + cluster / 2; break;
        case FatKind::kFat16: offset = uint64_t{cluster} * 2; break;
        case FatKind::kFat32:
            offset = uint64_t{cluster} * 4;
            width = 4;
            break;
    }
    if (offset + width > fatBytes_)
        return err::kInvalidParameter;
    // The whole entry must fit. One that straddles the window's end causes a refill from the
    // sector of its first byte.
    const bool inWindow =
        windowValid_ && offset >= windowOffset_ && offset + width <= windowOffset_ + windowSpan_;
    if (!inWindow) {
        if (const ErrorCode rc = FillWindow(source, offset))
            return rc;
        // A 12-bit entry whose second byte lies in a sector that failed cannot be read.
        if (offset + width > windowOffset_ + windowSpan_)
            return err::kReadFault;
    }
    const size_t at = static_cast<size_t>(offset - windowOffset_);
    switch (geometry_.kind) {
        case FatKind::kFat12: {
            // An odd cluster owns the upper twelve bits: the pair 0x1234 gives 0x123 for it and
            // 0x234 for an even one.
            const uint16_t pair = LoadLe16(window_, at);
            *value = (cluster & 1) != 0 ? pair >> 4 : pair & 0x0FFFu;
            break;
        }
        case FatKind::kFat16: *value = LoadLe16(window_, at); break;
        // The top four bits stay in the value; EndsChain and NextCluster mask them off.
        case FatKind::kFat32: *value = LoadLe32(window_, at); break;
    }
    return err::kSuccess;
}

bool FatTable::EndsChain(uint32_t value) const {
    switch (geometry_.kind) {
        case FatKind::kFat12: return value > kFat12MaxCluster;
        case FatKind::kFat16: return (value & 0xFFFF) > kFat16MaxCluster;
        case FatKind::kFat32: return (value & kFat32EntryMask) > kFat32MaxCluster;
    }
    return true;
}

uint32_t FatTable::NextCluster(SectorSource& source, uint32_t cluster) {
    if (!geometry_.IsDataCluster(cluster))
        return 0;
    uint32_t entry = 0;
    if (Entry(source, cluster, &entry) != err::kSuccess)
        return 0;
    // With 10 and 11 both free, 10 leads to 11; if 11 is in use, the chain stops at 10.
    if (entry == 0) {
        const uint32_t next = cluster + 1;
        uint32_t nextEntry = 0;
        if (!geometry_.IsDataCluster(next) || Entry(source, next, &nextEntry) != err::kSuccess ||
            nextEntry != 0)
            return 0;
        return next;
    }
    if (EndsChain(entry))
        return 0;
    if (geometry_.IsFat32())
        entry &= kFat32EntryMask;
    // Only a link to itself is caught here. A longer loop must be noticed by the caller, as
    // FatClusterReader does with its passed ranges.
    if (entry == cluster || !geometry_.IsDataCluster(entry))
        return 0;
    return entry;
}

uint32_t FatTable::NextFreeCluster(SectorSource& source, uint32_t cluster) {
    // Bounded by the volume's last cluster; the lookups come from the FAT window.
    for (uint64_t next = uint64_t{cluster} + 1; next <= geometry_.lastCluster; ++next) {
        uint32_t entry = 0;
        if (Entry(source, static_cast<uint32_t>(next), &entry) != err::kSuccess)
            return 0;
        if (entry == 0)
            return static_cast<uint32_t>(next);
    }
    return 0;
}

uint64_t FatVolume::ClusterLba(uint32_t cluster) const {
    return partitionStart + geometry.dataStart + uint64_t{cluster - 2} * geometry.sectorsPerCluster;
}

uint64_t FatVolume::RootDirLba() const {
    return partitionStart + geometry.dataStart - geometry.rootDirSectors;
}

bool FatVolume::FolderLba(uint32_t key, uint64_t* lba) const {
    // On FAT32 key 0 falls through and fails the cluster check, so the root must be asked for by
    // its cluster number.
    if (key == 0 && !geometry.IsFat32()) {
        if (geometry.rootDirSectors == 0)
            return false;
        *lba = RootDirLba();
        return true;
    }
    if (!geometry.IsDataCluster(key))
        return false;
    *lba = ClusterLba(key);
    return true;
}

ErrorCode FatVolume::Read(uint64_t lba, uint64_t count, std::span<uint8_t> buffer) {
    // The sector count is dropped, so callers learn of a partial read from the error code alone.
    uint64_t got = 0;
    return ReadSectors(count, source, buffer, lba, geometry.bytesPerSector, &got);
}

ErrorCode OpenFatVolume(SectorSource source, uint64_t partitionStart, uint64_t sectorCount,
                        uint16_t driveLetter, FatVolume* volume) {
    volume->source = std::move(source);
    volume->partitionStart = partitionStart;
    volume->sectorCount = sectorCount;
    volume->driveLetter = driveLetter;
    volume->valid = false;

    const uint32_t deviceSector = volume->source.sectorSize == 0 ? 512 : volume->source.sectorSize;
    std::vector<uint8_t> buffer(std::max<size_t>(kFatBootSectorBytes, deviceSector), 0);
    // A 512-byte device needs 8 sectors; a device sector above 4096 bytes would divide to 0, so at
    // least one is read.
    const uint64_t count = std::max<uint64_t>(1, kFatBootSectorBytes / deviceSector);
    uint64_t got = 0;
    if (const ErrorCode rc =
            ReadSectors(count, volume->source, buffer, partitionStart, deviceSector, &got))
        return rc;
    std::copy_n(buffer.begin(), kFatBootSectorBytes, volume->bootSector.begin());

    // Passed in bytes because the boot sector may state a sector size other than the device's.
    const uint64_t volumeBytes = sectorCount * deviceSector;
    if (const ErrorCode rc = ParseFatBootSector(volume->bootSector, volumeBytes, &volume->geometry))
        return rc;
    // Needs the parsed reserved count, so it follows the parse. The table keeps its own copy of
    // the geometry; a later change to the volume's geometry needs another Reset.
    volume->table.Reset(volume->geometry, partitionStart + volume->geometry.reservedSectors);
    volume->valid = true;
    return err::kSuccess;
}

}  // namespace torvane
