// The scans kept in the scan-log root until the user drops them: every numbered log folder, a
// registered deep scan with what its registry entry tells, a fast scan with the note its front
// end left in it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"
#include "results/scan_log_registry.h"

namespace torvane::workflow {

struct KeptScan {
    uint64_t id = 0;     // the folder's number
    std::string folder;  // ending in "/"
    // The image's path, or the disk's device name with the partition's first sector; "" when
    // nothing tells it.
    std::string source;
    bool deep = false;
    bool finished = true;  // a deep scan's sweep reached its end
    uint64_t sectorsSwept = 0;
    std::optional<uint64_t> found;  // what the scan found, when known
    int64_t date = 0;               // Unix time of the last write to its log
    uint64_t logBytes = 0;
};

// The kept scans below `registry`'s root by number; the caller holds the scan-log lock.
std::vector<KeptScan> ListKeptScans(const ScanLogRegistry& registry);

// Deletes the kept scan `id` with its registry entry and saves the registry: 0,
// err::kFileNotFound for no such scan, or the error of the delete or the save.
ErrorCode DropKeptScan(ScanLogRegistry& registry, uint64_t id);

// Unix time of the newest file in a log folder; 0 when it cannot be read.
int64_t LogFolderDate(const std::filesystem::path& folder);

// Leaves a note in a kept fast scan's log folder naming its source and its count of found files,
// for ListKeptScans.
ErrorCode NoteKeptScan(const std::filesystem::path& folder, std::string_view source,
                       uint64_t found);

}  // namespace torvane::workflow
