#include "ntfs/allocation_map.h"

namespace torvane {
namespace {

bool InUse(std::span<const uint8_t> bitmap, uint64_t cluster) {
    return (bitmap[cluster / 8] >> (cluster % 8)) & 1;
}

}  // namespace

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
        uint64_t cluster = first;
        // Whole bytes of used clusters are passed over at once.
        while (cluster < clusters) {
            if (cluster % 8 == 0 && bitmap[cluster / 8] == 0xFF) {
                cluster += 8;
                continue;
            }
            if (!InUse(bitmap, cluster))
                break;
            ++cluster;
        }
        if (cluster < clusters) {
            *position += (cluster - first) * sectorsPerCluster;
            uint64_t end = cluster;
            while (end < clusters) {
                if (end % 8 == 0 && bitmap[end / 8] == 0x00) {
                    end += 8;
                    continue;
                }
                if (InUse(bitmap, end))
                    break;
                ++end;
            }
            *length = (end - cluster) * sectorsPerCluster;
        }
    }
    if (*position + *length > sectorCount)
        *length = *position < sectorCount ? sectorCount - *position : 0;
}

}  // namespace torvane
