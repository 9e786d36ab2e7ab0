// What becomes of an image file when its copy ends, the same for every front end.
//
// - Complete: the image is flushed to its disk; only a flushed image counts as written.
// - Stopped by the user: the incomplete image is deleted, since it would pass for a whole one
//   later.
// - A read error: the copy stops at the failing piece and the image keeps what was copied before
//   it, since a partial image of a failing disk is worth keeping; the outcome names the piece.
// - A read or write error before anything was copied into a file the run created: the empty file
//   is removed.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <system_error>

#include "imaging/image_writer.h"
#include "platform/error.h"

namespace torvane::workflow {

enum class ImageCopyEnd {
    kComplete,
    kCancelled,
    kReadFailed,
    kWriteFailed,  // a write, or the flush of a complete image
};

struct ImageCopyOutcome {
    ImageCopyEnd end = ImageCopyEnd::kComplete;
    // Why the copy failed: the writer's code, or the flush's.
    ErrorCode code = err::kSuccess;
    // Every sector was written but the image could not be flushed: it may be incomplete.
    bool flushFailed = false;
    uint32_t sectorSize = 512;
    // The range copied: its first sector on the disk, and its length.
    uint64_t firstSector = 0;
    uint64_t sectorsTotal = 0;
    // What the image holds, from its start.
    uint64_t sectorsCopied = 0;
    // The piece that could not be read (kReadFailed), in sectors of the image, first and last.
    uint64_t failedFirst = 0;
    uint64_t failedLast = 0;
    // The rules removed the image file: a cancelled copy, or nothing copied into a new file.
    bool imageRemoved = false;
    // Why the removal failed; the file is then still there.
    std::error_code removeError;
};

struct ImageCopyJob {
    std::filesystem::path target;
    // A file stood at the target before the writer opened it.
    bool targetExisted = false;
    // After each piece: percent, sectors done and in all, seconds left (-1 while unknown).
    // Non-zero asks the copy to stop; once the last piece is in the answer no longer matters:
    // a complete image is kept whole. May be empty.
    std::function<int(int percent, uint64_t done, uint64_t total, int32_t secondsLeft)> progress;
    // Asked once the copy has ended: a stop that came while its last read failed still counts
    // as the user's. May be empty.
    std::function<bool()> stopRequested;
};

// Runs the copy of an opened writer (its progress callback and user data are set here) and
// applies the rules above.
ImageCopyOutcome RunImageCopy(ImageWriter* writer, const ImageCopyJob& job);

// After the writer could not be opened: a target file the run itself created, still empty, is
// removed.
void RemoveEmptyNewImage(const std::filesystem::path& target, bool targetExisted);

// True when the existing file at `target` gives back enough blocks as the image overwrites it
// (no other name holds them) for an image of `imageBytes` to fit.
bool FitsOverReplacedFile(const std::filesystem::path& target, uint64_t imageBytes);

// True when `device` is a loop device whose backing file is `target`: writing the target would
// overwrite the very data being read.
bool IsLoopBackingFile(const std::filesystem::path& device, const std::filesystem::path& target);

}  // namespace torvane::workflow
