// What each part's log held at the deep scan's last registered positions: the file
// "Checkpoints" in the scan's log folder, beside the logs it speaks of.
//
// The registry's entry gives a position and one found count for the whole scan; a resumed sweep
// also needs to know how many records of each log belong before that position, so that it can
// cut off what was written after it (or else find those records again and write them twice), and
// so that logs shorter than the position claims are never resumed. The file keeps the two latest
// positions, newest first: a process that stops between writing it and registering the position
// leaves the registry at the older one.
//
// Layout (little-endian): the 8 bytes "TVCKPT01", then up to two 64-byte entries, each the five
// SweepState fields followed by the record counts of the lost-directory (FAT), lost-record
// (NTFS) and carving logs.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "platform/error.h"
#include "results/resume_entry.h"

namespace torvane {

inline constexpr std::string_view kCheckpointFileName = "Checkpoints";

struct CheckpointCounts {
    SweepState sweep;
    uint64_t fatRecords = 0;
    uint64_t ntfsRecords = 0;
    uint64_t carvedRecords = 0;

    bool operator==(const CheckpointCounts&) const = default;
};

std::vector<uint8_t> EncodeCheckpoints(std::span<const CheckpointCounts> newestFirst);
// The whole entries of a file in the layout above; none for a file of another kind.
std::vector<CheckpointCounts> ParseCheckpoints(std::span<const uint8_t> bytes);

// Writes `latest` followed by the newest entry already in the folder's file, durably: through a
// temporary file that replaces the old one.
ErrorCode WriteCheckpoint(const std::filesystem::path& folder, const CheckpointCounts& latest);
// The entry of the file in `folder` registered at `sweep`; none when there is no such entry. A
// folder without the file gives no entry and sets *fileFound to false.
std::optional<CheckpointCounts> FindCheckpoint(const std::filesystem::path& folder,
                                               const SweepState& sweep, bool* fileFound);

}  // namespace torvane
