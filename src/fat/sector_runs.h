// A set of sectors kept as sorted runs: the folder sectors whose entries the fast FAT scan has
// listed, which the lost-directory search then leaves alone.
#pragma once

#include <cstdint>
#include <vector>

namespace torvane {

class SectorRuns {
  public:
    struct Run {
        uint64_t first = 0;
        uint64_t count = 0;
    };

    void Clear() { runs_.clear(); }
    // Runs may come in any order and overlap; a run that goes on where the last one ended
    // extends it.
    void Add(uint64_t first, uint64_t count);
    bool Contains(uint64_t sector) const;
    bool Empty() const { return runs_.empty(); }
    // The same sectors counted in units `unit` times smaller (sectors of 4096 bytes as sectors
    // of 512).
    SectorRuns Scaled(uint64_t unit) const;

  private:
    void Sort() const;

    mutable std::vector<Run> runs_;
    mutable bool sorted_ = true;
};

}  // namespace torvane
