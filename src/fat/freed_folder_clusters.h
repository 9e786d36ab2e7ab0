// The clusters of deleted folders past their first one.
//
// A folder grows a cluster at a time, taking whichever cluster was free then, so its clusters lie
// between those of its files and subfolders; deleting it frees the chain that linked them. What
// stays are free clusters full of directory entries that do not open with "." and "..". Which
// folder such a cluster goes on is told by its first entry with data: files and subfolders get
// the next free clusters as they are written, so that entry names the cluster the folder's
// allocation had reached at the end of its previous cluster (or the one after it, when the
// folder's new cluster was taken first).
#pragma once

#include <cstdint>
#include <span>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "fat/fat_volume.h"

namespace torvane {

class FreedFolderClusters {
  public:
    explicit FreedFolderClusters(FatVolume& volume) : volume_(volume) {}

    // Looks at every free cluster from `first` to `last` that was not looked at before; returns
    // how many of them look like the middle of a folder.
    uint32_t Survey(uint32_t first, uint32_t last);

    // The surveyed cluster that goes on a folder whose allocation had reached one of `reached`
    // (first match in that order), else `previous` + 1 when that is such a cluster without a
    // file of its own to tell; 0 when none fits. A cluster is handed out once.
    uint32_t Take(std::span<const uint32_t> reached, uint32_t previous);

  private:
    bool Look(uint32_t cluster);

    FatVolume& volume_;
    // Clusters from surveyedFirst_ to surveyedLast_ have been looked at (none while first > last).
    uint32_t surveyedFirst_ = 1;
    uint32_t surveyedLast_ = 0;
    // Every candidate, with the cluster its first entry with data names (0 for none).
    std::unordered_map<uint32_t, uint32_t> reachedOf_;
    // Candidates by that cluster.
    std::unordered_multimap<uint32_t, uint32_t> byReached_;
    std::unordered_set<uint32_t> taken_;
    std::vector<uint8_t> sector_;
};

}  // namespace torvane
