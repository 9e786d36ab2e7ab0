// Which result a record listed by the engine is: the folder view lists records of the scan log,
// the checks belong to the results of the search, and both name a record by its engine and its
// number in that engine's log.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "engine/found_file.h"
#include "platform/error.h"
#include "workflow/found_file_list.h"

namespace torvane::ui {

// A record's identity across listings and searches of one scan.
inline uint64_t RecordId(const FoundFile& record) {
    return uint64_t{record.engineKind} << 32 | record.recordNumber;
}

class ResultLookup {
  public:
    // Reads every record of `results` once, a piece at a time. On a failed read the files read
    // before it are known and the error is returned.
    ErrorCode Build(const workflow::FoundFileList& results);
    void Clear();
    bool Built() const { return built_; }
    // The index into the results of the record with this identity; none for a file the search
    // did not take (another type).
    std::optional<uint32_t> Find(uint64_t id) const;

  private:
    std::vector<std::pair<uint64_t, uint32_t>> ids_;  // sorted by id
    bool built_ = false;
};

}  // namespace torvane::ui
