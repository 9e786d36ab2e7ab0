// Which found files are checked: a flag per file of the results, with the count and the bytes of
// the checked ones, in all and per type node. Check states belong to the files, not to the rows
// on show, so that they act on whole nodes and survive paging, sorting and filtering.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/error.h"
#include "workflow/found_file_list.h"

namespace torvane::ui {

class FileChecks {
  public:
    // Nothing checked among `files` results in `nodes` type nodes.
    void Reset(size_t files, size_t nodes);

    bool IsChecked(uint32_t index) const { return flags_[index] != 0; }
    // A flag per result, 1 checked.
    const std::vector<uint8_t>& Flags() const { return flags_; }
    size_t Count() const { return count_; }
    uint64_t Bytes() const { return bytes_; }
    size_t NodeCount(size_t node) const { return perNode_[node]; }
    // The indices of the checked results, in result order.
    std::vector<uint32_t> CheckedIndices() const;

    // Checks or unchecks `files` (indices into `results`, all of type node `node`), reading the
    // sizes of those that change. A file whose record the log cannot give keeps its state; the
    // read's error is returned.
    ErrorCode Set(const workflow::FoundFileList& results, size_t node,
                  std::span<const uint32_t> files, bool checked);

  private:
    std::vector<uint8_t> flags_;
    std::vector<size_t> perNode_;
    size_t count_ = 0;
    uint64_t bytes_ = 0;
};

}  // namespace torvane::ui
