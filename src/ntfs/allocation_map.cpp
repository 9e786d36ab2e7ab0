/*
 * Finds the next run of free clusters by two bitmap searches, first for a clear bit and then for
 * the next set one, converting between sectors and clusters around them.
 */
#include "ntfs/allocation_map.h"

#include "engine/cluster_bitmap.h"

namespace torvane {

void NextFreeRun(std::span<const uint8_t> bitmap, uint64_t sectorsPerCluster, uint64_t sectorCount,
                 uint64_t* position, uint64_t* length) {
    *length = 0;
    if (*position > sectorCount) {
        *position = sectorCount;
        return;
    }
    if (sectorsPerCluster == 0)
        return;
    const uint64_t clusters = static_cast<uint64_t>(bitmap.size()) * 8;
    const uint64_t first = *position / sectorsPerCluster;
    if (first < clusters) {
        const uint64_t cluster = FindClusterBit(bitmap, first, clusters, false);
        // With 8 sectors per cluster and bitmap byte 0x8F, position 16 moves to 32 with length 24;
        // a sectorCount of 52 cuts that to 20.
        if (cluster < clusters) {
            *position += (cluster - first) * sectorsPerCluster;
            const uint64_t end = FindClusterBit(bitmap, cluster, clusters, true);
            *length = (end - cluster) * sectorsPerCluster;
        }
    }
    if (*position + *length > sectorCount)
        *length = *position < sectorCount ? sectorCount - *position : 0;
}

}  // namespace torvane
