#include "deep/sweep_areas.h"

#include <algorithm>

namespace torvane {

SweepAreas::SweepAreas(uint64_t sectorCount) : sectorCount_(sectorCount) {}

SweepAreas::SweepAreas(IFileRecoveryParse& engine, uint64_t unitSectors, uint64_t sectorCount)
    : engine_(&engine),
      unitSectors_(std::max<uint64_t>(unitSectors, 1)),
      sectorCount_(sectorCount) {}

SweepArea SweepAreas::Next(uint64_t position) const {
    if (engine_ == nullptr)
        return position == 0 ? SweepArea{0, sectorCount_} : SweepArea{};
    if (position >= sectorCount_)
        return {};
    // Positions inside one of the engine's sectors are asked for from that sector's start; the
    // part of it already passed is cut off again below.
    uint64_t start = position / unitSectors_;
    uint64_t length = 0;
    engine_->NextFreeExtent(&start, &length);
    if (length == 0 || start > sectorCount_ / unitSectors_)
        return {};
    SweepArea area{start * unitSectors_, length};
    area.length = length > (sectorCount_ - area.start) / unitSectors_ ? sectorCount_ - area.start
                                                                      : length * unitSectors_;
    // A map that answers with a run behind the position asked for would make the sweep go round
    // in circles: only what lies at or after it counts.
    const uint64_t end = area.start + area.length;
    if (end <= position)
        return {};
    area.start = std::max(area.start, position);
    area.length = end - area.start;
    return area;
}

uint64_t SweepAreas::Total() const {
    uint64_t total = 0;
    for (SweepArea area = Next(0); area.length != 0; area = Next(area.start + area.length))
        total += area.length;
    return total;
}

}  // namespace torvane
