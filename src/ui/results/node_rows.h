// The rows of the list on show (a type node, or the children of a folder): its files in the
// order the user sorted them, those the name and size filters let through, and the pages of
// those. The keys it sorts and filters by are read once per list, a piece at a time, when first
// needed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "engine/recovery_engine.h"
#include "platform/error.h"
#include "ui/results/file_list_sort.h"
#include "ui/results/size_filter.h"
#include "workflow/found_file_list.h"

namespace torvane::ui {

struct RowFilter {
    std::string foldedName;  // a part of the name, case-folded; empty takes every name
    SizeBounds sizes;
    bool Active() const { return !foldedName.empty() || sizes.Active(); }
};

class NodeRows {
  public:
    // The records of some of the rows' files, in that order; the error of a read with the
    // records before it.
    using RecordReader =
        std::function<ErrorCode(std::span<const uint32_t> files, std::vector<FoundFile>* out)>;

    // The node's files (indices into `results`) in result order, unfiltered. All three outlive
    // the rows' use of them; `engine` gives folder paths.
    void Show(const workflow::FoundFileList* results, IFileRecoveryParse* engine,
              const std::vector<uint32_t>* files);
    // The same for files that `read` gives records of.
    void Show(RecordReader read, IFileRecoveryParse* engine, const std::vector<uint32_t>* files);
    void Clear();

    // Sorts every file of the node (equal ones keep their order) and filters again. On a failed
    // read of the keys the order stays.
    ErrorCode Sort(FileColumn column, bool ascending);
    // The files the filter takes, in the sorted order.
    ErrorCode Filter(const RowFilter& filter);

    size_t ShownCount() const { return shown_.size(); }
    size_t PageCount(size_t pageSize) const { return (shown_.size() + pageSize - 1) / pageSize; }
    // The files (as given to Show) shown on a page, counted from 1.
    std::vector<uint32_t> PageFiles(size_t page, size_t pageSize) const;
    // Every file shown.
    std::vector<uint32_t> ShownFiles() const;

  private:
    ErrorCode LoadKeys(bool withPaths);

    RecordReader read_;
    IFileRecoveryParse* engine_ = nullptr;
    const std::vector<uint32_t>* files_ = nullptr;
    std::vector<uint32_t> order_;  // positions in *files_, sorted
    std::vector<uint32_t> shown_;  // positions that pass the filter, in that order
    RowFilter filter_;
    FileSortKeys keys_;
    bool keysLoaded_ = false;
    bool pathsLoaded_ = false;
};

}  // namespace torvane::ui
