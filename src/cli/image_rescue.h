// `torvane-cli image --rescue`: the rescue copy of a failing disk with its map beside the image,
// progress on a terminal, Ctrl-C that keeps image and map, and the next run that continues them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "cli/progress_line.h"

namespace torvane::cli {

struct RescueJob {
    std::string source;            // as the user gave it
    std::string where;             // SourceRangeText of the source
    std::filesystem::path device;  // the disk's node
    uint64_t sourceOffset = 0;     // bytes into the disk where the range starts
    uint64_t bytes = 0;            // the range's length
    uint32_t sectorSize = 512;
    std::filesystem::path target;
    int retries = 0;
    bool overwrite = false;  // start over even when a map is there
    bool scannable = false;
};

// The map beside an image: IMAGE.map.
std::filesystem::path RescueMapPathFor(const std::filesystem::path& image);

// Whether a run for `job` continues an earlier one: the map exists and --overwrite was not given.
bool RescueContinues(const RescueJob& job);

// Runs the copy and returns the exit status: 0 when every pass ran (sectors may have stayed
// unreadable: the summary and the map say which), 130/143 when interrupted (image and map kept),
// 1 on an error (image and map kept as far as they got).
int RescueImageAndReport(const RescueJob& job, ProgressLine* progress);

}  // namespace torvane::cli
