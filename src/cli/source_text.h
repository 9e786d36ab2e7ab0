// What the commands say about a source: why it cannot be used, and where on its disk it lies.
#pragma once

#include <filesystem>
#include <string>

#include "disk/source_device.h"

namespace torvane::cli {

// "<source>: <problem>", with a hint for "disk:" sources: where to find the disk numbers, or
// which disk it is and how long when the range goes past its end. Disks are looked up below
// `root`.
std::string SourceProblemMessage(const std::string& source, SourceProblem problem,
                                 const std::filesystem::path& root = "/");

// Where a block-device source lies: "sectors 2048-83967 of disk:1, /dev/loop3", or
// "all sectors 0-131071 of disk:1, /dev/loop3" for a whole disk.
std::string SourceRangeText(const SourceDevice& source, const std::filesystem::path& root = "/");

}  // namespace torvane::cli
