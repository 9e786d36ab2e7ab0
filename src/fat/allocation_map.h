// The map of allocated clusters that lets the deep engine sweep only the free space of a FAT
// volume: one bit per data cluster, set when the FAT says the cluster is in use.
#pragma once

#include <cstdint>
#include <vector>

#include "fat/fat_volume.h"

namespace torvane {

class FatAllocationMap {
  public:
    // Rebuilds the map from the FAT: a cluster is allocated when its entry is not 0 (a bad-cluster
    // mark included) or when an entry names it. An entry naming a cluster past the map ends the
    // build, leaving the rest clear (swept as free, which loses nothing).
    void Build(FatVolume& volume);

    // The next free run at or after `*sector` (relative to the volume start): moves *sector to
    // its start and sets *length in sectors; a length of 0 means no free space is left there.
    void NextFreeExtent(const FatVolume& volume, uint64_t* sector, uint64_t* length) const;

    bool Allocated(uint64_t index) const { return (bits_[index / 8] & (1u << (index % 8))) != 0; }
    uint64_t ClusterCount() const { return clusterCount_; }

  private:
    void Set(uint64_t index) { bits_[index / 8] |= static_cast<uint8_t>(1u << (index % 8)); }
    // The first clear bit at or after `index`, or ClusterCount() when there is none.
    uint64_t FirstClear(uint64_t index) const;
    // The first set bit at or after `index`, or ClusterCount().
    uint64_t FirstSet(uint64_t index) const;

    // Bit i stands for cluster i + 2.
    std::vector<uint8_t> bits_;
    uint64_t clusterCount_ = 0;
};

}  // namespace torvane
