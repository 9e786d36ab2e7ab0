// The areas of a volume the deep sweep reads: its unallocated runs when the fast engine of its
// file system has an allocation map, otherwise the whole range.
#pragma once

#include <cstdint>

#include "engine/recovery_engine.h"

namespace torvane {

// A run of sectors relative to the partition start; length 0 means there is none.
struct SweepArea {
    uint64_t start = 0;
    uint64_t length = 0;
};

class SweepAreas {
  public:
    // The whole range of `sectorCount` sectors as one area.
    explicit SweepAreas(uint64_t sectorCount);
    // The free runs `engine` reports through NextFreeExtent. Its positions count sectors of
    // `unitSectors` of ours (a volume with 4 KiB sectors on an image read in 512-byte sectors
    // has 8); runs are cut at `sectorCount`.
    SweepAreas(IFileRecoveryParse& engine, uint64_t unitSectors, uint64_t sectorCount);

    bool UsesAllocationMap() const { return engine_ != nullptr; }
    // The first area starting at or after `position`.
    SweepArea Next(uint64_t position) const;
    // Sectors in all areas.
    uint64_t Total() const;

  private:
    IFileRecoveryParse* engine_ = nullptr;
    uint64_t unitSectors_ = 1;
    uint64_t sectorCount_ = 0;
};

}  // namespace torvane
