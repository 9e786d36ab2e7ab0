// A compact in-memory index of a main file: per record only whether it is a folder and its
// locator, plus the first folder record of every locator.
//
// Counting a subtree and finding a folder by its locator need these two fields of many records;
// the index is built by one sequential pass over the file the first time it is needed and then
// extended over records appended since, so no query reads the main file once per record.
// Records never change once they are on disk, which keeps the indexed prefix valid.
#pragma once

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include "platform/error.h"
#include "platform/file_handle.h"

namespace torvane {

class MainFileIndex {
  public:
    // Indexes records up to `recordsOnDisk`, reading only those not yet indexed. On a read error
    // the index keeps the prefix it has and the error is returned (and again on the next call).
    ErrorCode Extend(FileHandle& file, uint64_t recordsOnDisk);
    void Clear();

    uint64_t IndexedRecords() const { return locators_.size(); }
    // Record numbers are 1-based; valid for 1..IndexedRecords().
    bool IsFolder(uint64_t recordNumber) const { return folders_[recordNumber - 1] != 0; }
    uint32_t Locator(uint64_t recordNumber) const { return locators_[recordNumber - 1]; }
    // Number of the first folder record with this locator among the indexed records.
    std::optional<uint32_t> FirstFolderWithLocator(uint32_t locator) const;

  private:
    std::vector<uint32_t> locators_;
    std::vector<uint8_t> folders_;
    std::unordered_map<uint32_t, uint32_t> firstFolder_;
};

}  // namespace torvane
