// The volume bitmap of NTFS ($Bitmap, MFT record 6) and the search for unallocated runs in it.
// Bit j (least significant first) of byte i describes cluster 8 * i + j; 1 means in use.
#pragma once

#include <cstdint>
#include <span>

namespace torvane {

// Moves *position (sectors from the volume start) to the first free cluster at or after it,
// keeping its offset inside the cluster, and sets *length to the sectors of free clusters from
// there up to the next used one. Past the volume's end *position becomes `sectorCount` and
// *length 0; a position beyond the map, or a map without a further free cluster, leaves the
// position alone with length 0. The run is cut at `sectorCount`.
void NextFreeRun(std::span<const uint8_t> bitmap, uint64_t sectorsPerCluster, uint64_t sectorCount,
                 uint64_t* position, uint64_t* length);

}  // namespace torvane
