// DirectorySectorJournal: the sectors a lost-directory search was handed, in the order it met
// them: the file "DirectorySectors" in the deep scan's log folder.
//
// The search keeps much of what it learns in memory until its end (the layouts two folders
// imply, directory sectors no layout places yet, records waiting for their folder). A scan
// resumed from a checkpoint gets that back by handing the search the same sectors again, read
// from the unchanged source: the search is deterministic, so it writes the same records and
// ends in the same state. The journal is made durable with the logs at every checkpoint.
//
// Layout (little-endian): the 8 bytes "TVDSJ001", then one 8-byte entry per sector: the
// absolute sector number, with the top bit set for a sector that starts a folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string_view>
#include <vector>

#include "platform/error.h"
#include "platform/file_handle.h"

namespace torvane {

inline constexpr std::string_view kDirectorySectorJournalName = "DirectorySectors";

struct JournalEntry {
    uint64_t sector = 0;
    bool folderStart = false;
};

// True when `folder` holds a journal of this layout.
bool HasDirectorySectorJournal(const std::filesystem::path& folder);

class DirectorySectorJournal {
  public:
    // Creates the journal in `folder`, empty.
    ErrorCode Create(const std::filesystem::path& folder);
    // Opens the journal in `folder` and hands `visit` its entries, in order, up to the first one
    // at `endSector` or past it; the journal is cut back to those and appended to from there.
    // err::kFileNotFound when there is no journal of this layout, which then stays as it is.
    ErrorCode Resume(const std::filesystem::path& folder, uint64_t endSector,
                     const std::function<void(const JournalEntry&)>& visit);
    void Close();
    bool IsOpen() const { return file_.IsOpen(); }

    void Append(const JournalEntry& entry);
    // Writes what is buffered, durably; the first failure of any write since is returned.
    ErrorCode Sync();

  private:
    ErrorCode WriteBuffer();

    FileHandle file_;
    uint64_t size_ = 0;  // bytes on disk
    std::vector<uint8_t> buffer_;
    ErrorCode failed_ = err::kSuccess;
};

}  // namespace torvane
