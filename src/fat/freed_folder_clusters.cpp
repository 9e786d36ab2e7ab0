#include "fat/freed_folder_clusters.h"

#include <algorithm>

#include "disk/fat_directory_entry.h"
#include "disk/fat_directory_sector.h"

namespace torvane {
namespace {

// The first cluster that the first short entry with data in `sector` names; 0 when none does.
uint32_t FirstNamedCluster(std::span<const uint8_t> sector, bool fat32) {
    const size_t count = sector.size() / kFatEntrySize;
    for (size_t index = 0; index < count; ++index) {
        const FatEntry entry(sector, index);
        if (entry.IsLongName() || entry.IsVolumeLabel())
            continue;
        const uint32_t cluster = fat32 ? entry.FirstCluster() : entry.ClusterLow();
        if (cluster != 0)
            return cluster;
    }
    return 0;
}

// A deletion that clears the high half of an entry's first cluster leaves the low half to
// compare.
bool NamesCluster(uint32_t named, uint32_t cluster) {
    return named == cluster || (named <= 0xFFFF && named == (cluster & 0xFFFF));
}

}  // namespace

uint32_t FreedFolderClusters::Survey(uint32_t first, uint32_t last) {
    const FatGeometry& g = volume_.geometry;
    first = std::max<uint32_t>(first, 2);
    last = std::min(last, g.lastCluster);
    if (first > last)
        return 0;
    if (surveyedFirst_ > surveyedLast_) {
        surveyedFirst_ = first;
        surveyedLast_ = first - 1;
    }
    // One range grows at both ends, so every cluster is read once however the calls overlap.
    uint32_t found = 0;
    for (uint32_t cluster = first; cluster < std::min(surveyedFirst_, last + 1); ++cluster)
        found += Look(cluster) ? 1 : 0;
    surveyedFirst_ = std::min(surveyedFirst_, first);
    for (uint64_t cluster = std::max(first, surveyedLast_ + 1); cluster <= last; ++cluster)
        found += Look(static_cast<uint32_t>(cluster)) ? 1 : 0;
    surveyedLast_ = std::max(surveyedLast_, last);
    return found;
}

bool FreedFolderClusters::Look(uint32_t cluster) {
    uint32_t fatEntry = 0;
    if (volume_.table.Entry(volume_.source, cluster, &fatEntry) != err::kSuccess || fatEntry != 0)
        return false;
    sector_.resize(volume_.geometry.bytesPerSector);
    if (volume_.Read(volume_.ClusterLba(cluster), 1, sector_) != err::kSuccess)
        return false;
    if (IsFatDotPair(sector_, 0) || !IsFatDirectorySector(sector_))
        return false;
    const uint32_t reached = FirstNamedCluster(sector_, volume_.geometry.IsFat32());
    reachedOf_[cluster] = reached;
    if (reached != 0)
        byReached_.emplace(reached, cluster);
    return true;
}

uint32_t FreedFolderClusters::Take(std::span<const uint32_t> reached, uint32_t previous) {
    for (const uint32_t wanted : reached) {
        if (wanted == 0)
            continue;
        uint32_t best = 0;
        const auto [begin, end] = byReached_.equal_range(wanted);
        for (auto it = begin; it != end; ++it) {
            // Of two that name the same cluster, the nearer one after the folder's last.
            if (taken_.count(it->second) == 0 && it->second != previous &&
                (best == 0 || it->second < best))
                best = it->second;
        }
        if (best == 0 && wanted > 0xFFFF) {
            const auto [lowBegin, lowEnd] = byReached_.equal_range(wanted & 0xFFFF);
            for (auto it = lowBegin; it != lowEnd; ++it) {
                if (taken_.count(it->second) == 0 && NamesCluster(it->first, wanted) &&
                    (best == 0 || it->second < best))
                    best = it->second;
            }
        }
        if (best != 0) {
            taken_.insert(best);
            return best;
        }
    }
    const uint32_t next = previous + 1;
    const auto found = reachedOf_.find(next);
    if (found != reachedOf_.end() && found->second == 0 && taken_.insert(next).second)
        return next;
    return 0;
}

}  // namespace torvane
