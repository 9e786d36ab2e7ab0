// A FAT12/16/32 volume as the fast engine reads it: the geometry from its boot sector, the file
// allocation table seen through a 16 MiB window, and the cluster-chain rule that every read of
// file or folder data follows.
//
// Every number taken from the boot sector is bounded here once: clusters run from 2 to
// `lastCluster`, which lies inside the volume, inside the FAT and inside the source, so callers
// can trust a cluster number that passed `IsDataCluster`.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "disk/sector_source.h"
#include "platform/error.h"

namespace torvane {

enum class FatKind { kFat12, kFat16, kFat32 };

inline constexpr size_t kFatBootSectorBytes = 4096;
inline constexpr uint32_t kFatWindowBytes = 16u << 20;
// Below this many clusters a volume without the FAT32 type field has 12-bit FAT entries.
inline constexpr uint32_t kFat12ClusterLimit = 4085;

struct FatGeometry {
    FatKind kind = FatKind::kFat16;
    uint32_t bytesPerSector = 512;
    uint32_t sectorsPerCluster = 0;
    uint32_t reservedSectors = 0;
    uint32_t fatCount = 0;
    uint32_t sectorsPerFat = 0;
    uint64_t totalSectors = 0;
    // FAT12/16: the fixed root directory just before the data area.
    uint32_t rootDirSectors = 0;
    // First sector of the data area (cluster 2), relative to the volume start.
    uint32_t dataStart = 0;
    // FAT32: first cluster of the root folder; FAT12/16: 0, the key of the fixed root directory.
    uint32_t rootCluster = 0;
    // Highest usable cluster number; 1 when the volume has no data clusters.
    uint32_t lastCluster = 1;

    bool IsFat32() const { return kind == FatKind::kFat32; }
    uint32_t ClusterBytes() const { return bytesPerSector * sectorsPerCluster; }
    bool IsDataCluster(uint32_t cluster) const { return cluster >= 2 && cluster <= lastCluster; }
    uint32_t DataClusterCount() const { return lastCluster >= 2 ? lastCluster - 1 : 0; }
};

// Reads the geometry of a boot sector. `volumeBytes` is the length of the volume as far as the
// source holds it; clusters past it do not count. err::kInvalidParameter when the sector size is
// not 512, 1024, 2048 or 4096 or the cluster size is not a power of two of sectors: such a volume
// is refused rather than guessed at.
ErrorCode ParseFatBootSector(std::span<const uint8_t> bootSector, uint64_t volumeBytes,
                             FatGeometry* out);

// The file allocation table, read through one window that moves only when a lookup falls
// outside it. Where the source ends inside the FAT, the missing part reads as free entries; a
// FAT sector that fails to read makes the lookups of its entries fail.
class FatTable {
  public:
    // `fatStart` is the absolute sector of the first FAT.
    void Reset(const FatGeometry& geometry, uint64_t fatStart);

    // The entry of `cluster`. err::kInvalidParameter for a cluster the FAT does not hold;
    // err::kReadFault when the window could not be read at all.
    ErrorCode Entry(SectorSource& source, uint32_t cluster, uint32_t* value);
    // True when an entry value ends a chain (end marks and the bad-cluster mark alike).
    bool EndsChain(uint32_t value) const;

    // The cluster after `cluster`: the one its entry names, or, for a freed entry, the next
    // cluster when that is free as well (a deleted file is assumed to continue contiguously).
    // 0 when the chain ends, loops onto itself, leaves the volume or the FAT cannot be read.
    uint32_t NextCluster(SectorSource& source, uint32_t cluster);
    // The first cluster after `cluster` whose entry is free; 0 when none is left before the end
    // of the volume or the FAT cannot be read.
    uint32_t NextFreeCluster(SectorSource& source, uint32_t cluster);

  private:
    ErrorCode FillWindow(SectorSource& source, uint64_t byteOffset);

    FatGeometry geometry_;
    uint64_t fatStart_ = 0;
    uint64_t fatBytes_ = 0;
    std::vector<uint8_t> window_;
    uint64_t windowOffset_ = 0;  // bytes from the FAT's start
    size_t windowSpan_ = 0;      // bytes the window stands for; past what was read they are free
    bool windowValid_ = false;
};

// An opened volume: its source, where it lies, its geometry and its FAT.
struct FatVolume {
    SectorSource source;
    uint64_t partitionStart = 0;
    uint64_t sectorCount = 0;
    uint16_t driveLetter = 0;
    std::array<uint8_t, kFatBootSectorBytes> bootSector{};
    FatGeometry geometry;
    FatTable table;
    // True once the boot sector was read and its geometry accepted.
    bool valid = false;
    // Files are read as if contiguous: the cluster after n is n + 1, whatever the FAT says (the
    // volume's FAT is gone or cannot be trusted).
    bool contiguousFiles = false;

    // Absolute first sector of data cluster `cluster` (callers check IsDataCluster first).
    uint64_t ClusterLba(uint32_t cluster) const;
    // Absolute first sector of the fixed FAT12/16 root directory.
    uint64_t RootDirLba() const;
    // Where folder `key` starts: the fixed root directory for key 0 on FAT12/16, else its cluster.
    // False for a key that names no folder location.
    bool FolderLba(uint32_t key, uint64_t* lba) const;

    ErrorCode Read(uint64_t lba, uint64_t count, std::span<uint8_t> buffer);
    uint32_t NextCluster(uint32_t cluster) {
        if (contiguousFiles)
            return cluster < geometry.lastCluster ? cluster + 1 : 0;
        return table.NextCluster(source, cluster);
    }
    // The cluster after `cluster` of a deleted file whose chain was freed: the next free one,
    // passing over the clusters that other files hold now (a file written into the gaps between
    // others lies in fragments, and deleting it leaves the gaps free again).
    uint32_t NextFreeCluster(uint32_t cluster) {
        if (contiguousFiles)
            return cluster < geometry.lastCluster ? cluster + 1 : 0;
        return table.NextFreeCluster(source, cluster);
    }
};

// Takes over an open source, reads the boot sector of the volume at `partitionStart` with the
// source's own sector size and sets up the geometry and the FAT window. `sectorCount` is the
// volume's length in the source's sectors. On an error the volume stays invalid (and finds
// nothing); the source is kept either way.
ErrorCode OpenFatVolume(SectorSource source, uint64_t partitionStart, uint64_t sectorCount,
                        uint16_t driveLetter, FatVolume* volume);

}  // namespace torvane
