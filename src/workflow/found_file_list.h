// The found files of a type search as a front end holds them: references into the scan logs, in
// result order or in the order of the results page, with their records read back a piece at a
// time. A list of a million files so costs about 12 MB instead of the 350 MB of its records.
#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/found_file.h"
#include "engine/found_refs.h"
#include "platform/error.h"

namespace torvane::workflow {

// How many records a piece holds.
inline constexpr size_t kFoundFilePiece = 4096;

class FoundFileList {
  public:
    FoundFileList() = default;
    // `search` finds the records of `refs` and must outlive the list.
    FoundFileList(IFoundRefSearch& search, FoundRefs refs);

    size_t size() const { return refs_.size(); }
    bool empty() const { return refs_.empty(); }
    // A file's category (one of kCategoryOrder) and type key, known without reading it.
    std::string_view Category(size_t index) const;
    const std::string& Type(size_t index) const;

    // Category in kCategoryOrder, then type key ascending, then result order: the order in which
    // the results page shows the files and recovery writes them.
    void OrderByType() { refs_.OrderByType(); }
    // The files at `indices` (each below size()), in that order, read through the same search.
    FoundFileList Subset(std::span<const size_t> indices) const;

    // The records of files [first, first + count), fewer at the end; err::kInvalidParameter for
    // `first` past the end, or the error of a read of the scan log (with the records before it).
    ErrorCode Read(size_t first, size_t count, std::vector<FoundFile>* out) const;
    // The records of the files at `indices` (each below size()), in that order; the error of
    // a read of the scan log with the records before it.
    ErrorCode ReadAt(std::span<const uint32_t> indices, std::vector<FoundFile>* out) const;
    // The files at `indices` (each below size()), in that order, read through the same search.
    // Throws std::bad_alloc.
    FoundFileList Subset(std::span<const uint32_t> indices) const;
    // Every record, in order.
    ErrorCode ReadAll(std::vector<FoundFile>* out) const;
    // Calls `visit` with each file's index and record, in order, reading a piece at a time; the
    // record is valid during the call. A false answer stops the walk (returning 0); a failed
    // read stops it with the error, after the records read before it.
    ErrorCode ForEach(
        const std::function<bool(size_t index, const FoundFile& record)>& visit) const;

  private:
    IFoundRefSearch* search_ = nullptr;
    FoundRefs refs_;
};

}  // namespace torvane::workflow
