#include "fat/sector_runs.h"

#include <algorithm>

namespace torvane {

void SectorRuns::Add(uint64_t first, uint64_t count) {
    if (count == 0)
        return;
    if (!runs_.empty() && runs_.back().first + runs_.back().count == first) {
        runs_.back().count += count;
        return;
    }
    sorted_ = sorted_ && (runs_.empty() || runs_.back().first < first);
    runs_.push_back({first, count});
}

void SectorRuns::Sort() const {
    if (sorted_)
        return;
    std::sort(runs_.begin(), runs_.end(),
              [](const Run& a, const Run& b) { return a.first < b.first; });
    std::vector<Run> merged;
    for (const Run& run : runs_) {
        if (!merged.empty() && run.first <= merged.back().first + merged.back().count) {
            const uint64_t end =
                std::max(merged.back().first + merged.back().count, run.first + run.count);
            merged.back().count = end - merged.back().first;
        } else {
            merged.push_back(run);
        }
    }
    runs_ = std::move(merged);
    sorted_ = true;
}

bool SectorRuns::Contains(uint64_t sector) const {
    Sort();
    const auto after = std::upper_bound(runs_.begin(), runs_.end(), sector,
                                        [](uint64_t s, const Run& run) { return s < run.first; });
    if (after == runs_.begin())
        return false;
    const Run& run = *std::prev(after);
    return sector - run.first < run.count;
}

SectorRuns SectorRuns::Scaled(uint64_t unit) const {
    Sort();
    SectorRuns scaled;
    for (const Run& run : runs_)
        scaled.Add(run.first * unit, run.count * unit);
    return scaled;
}

}  // namespace torvane
