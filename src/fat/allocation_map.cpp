/*
 * Turns the FAT into a bitmap of used data clusters and finds the next free run of sectors in it.
 * Build has to run before NextFreeExtent can find anything, because an empty map gives a length of
 * 0 for every position.
 */
#include "fat/allocation_map.h"

#include <algorithm>

#include "engine/cluster_bitmap.h"

namespace torvane {

void FatAllocationMap::Build(FatVolume& volume) {
    const FatGeometry& g = volume.geometry;
    clusterCount_ = volume.valid ? g.DataClusterCount() : 0;
    // Rounded up to whole bytes: 10 clusters take 2 bytes.
    bits_.assign(static_cast<size_t>((clusterCount_ + 7) / 8), 0);
    for (uint64_t index = 0; index < clusterCount_; ++index) {
        const uint32_t cluster = static_cast<uint32_t>(index + 2);
        uint32_t entry = 0;
        if (volume.table.Entry(volume.source, cluster, &entry) != err::kSuccess)
            continue;
        // The top four bits of a FAT32 entry are reserved; left in, they could make a free cluster
        // look used.
        if (g.IsFat32())
            entry &= 0x0FFFFFFF;
        if (entry == 0)
            continue;
        Set(index);
        // Entry 1 stops here too, since entry - 2 would wrap around below.
        if (volume.table.EndsChain(entry) || entry < 2)
            continue;
        if (entry - 2 >= clusterCount_)
            return;
        Set(entry - 2);
    }
}

uint64_t FatAllocationMap::FirstClear(uint64_t index) const {
    return FindClusterBit(bits_, index, clusterCount_, false);
}

uint64_t FatAllocationMap::FirstSet(uint64_t index) const {
    return FindClusterBit(bits_, index, clusterCount_, true);
}

void FatAllocationMap::NextFreeExtent(const FatVolume& volume, uint64_t* sector,
                                      uint64_t* length) const {
    *length = 0;
    const uint64_t sectorCount = volume.sectorCount;
    if (*sector > sectorCount) {
        *sector = sectorCount;
        return;
    }
    const uint64_t dataStart = volume.geometry.dataStart;
    const uint64_t perCluster = std::max<uint32_t>(1, volume.geometry.sectorsPerCluster);
    // Positions in the reserved area and the FATs count as the start of the data area.
    uint64_t relative = *sector > dataStart ? *sector - dataStart : 0;
    const uint64_t index = relative / perCluster;
    if (index < clusterCount_) {
        const uint64_t freeIndex = FirstClear(index);
        if (freeIndex < clusterCount_) {
            // A start inside a free cluster keeps its offset. With 8 sectors per cluster, relative
            // 19 and clusters 2 to 4 free, the length is 3 * 8 - (19 - 16) = 21.
            if (freeIndex != index)
                relative = freeIndex * perCluster;
            const uint64_t runEnd = FirstSet(freeIndex);
            *length = (runEnd - freeIndex) * perCluster - (relative - freeIndex * perCluster);
        }
    }
    const uint64_t absolute = relative + dataStart;
    if (absolute >= sectorCount)
        *length = 0;
    else if (*length > sectorCount - absolute)
        *length = sectorCount - absolute;
    *sector = absolute;
}

}  // namespace torvane
