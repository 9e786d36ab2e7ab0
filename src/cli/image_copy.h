// The copy of `torvane-cli image` once source and target are open: progress on a terminal,
// Ctrl-C, and what becomes of the image when the copy ends early.
#pragma once

#include <filesystem>
#include <string>

#include "cli/progress_line.h"
#include "imaging/image_writer.h"

namespace torvane::cli {

struct ImageJob {
    std::string source;            // as the user gave it
    std::string where;             // SourceRangeText of the source
    std::filesystem::path target;  // the image file
    bool targetExisted = false;    // a file stood at the target before the writer opened it
    bool scannable = false;        // a partition or range, which scan takes as an image
};

// Runs the copy of an opened writer (its progress callback and user data are set here) and
// returns the exit status:
// - complete: the image is flushed to its disk and a summary printed; 0;
// - Ctrl-C or SIGTERM: the incomplete image is deleted (it would pass for a whole one later),
//   which is said; 130 or 143;
// - a read or write error: the copy stops at the failing piece, the message names its sectors,
//   and the image keeps what was copied before it, since a partial image of a failing disk is
//   worth keeping; only an image left empty that the run itself created is removed; 1.
int CopyImageAndReport(ImageWriter* writer, const ImageJob& job, ProgressLine* progress);

}  // namespace torvane::cli
