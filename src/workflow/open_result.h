// Why a scan session could not be opened, in a form each front end turns into its own text.
#pragma once

#include <filesystem>
#include <string>

#include "disk/source_device.h"
#include "platform/error.h"

namespace torvane::workflow {

enum class OpenProblem {
    kNone,
    // The source names nothing usable; `sourceProblem` says why.
    kSource,
    // A rescue map was given for a source that is not an image file.
    kMapNeedsImage,
    // The image's rescue map (`path`) cannot be read (`code`), does not parse or does not fit
    // the image; `detail` says what.
    kMapUnusable,
    // The scan-log root (`path`) cannot be made (`code`).
    kScanLogRoot,
    // The lock file (`path`) cannot be opened, or locked (`code`).
    kLockFileOpen,
    kLockFailed,
    // The cancel check said stop while waiting for the lock.
    kCancelled,
    // Disk numbers kept moving while the disk was opened: a disk came or went each time.
    kDisksKeptChanging,
    // From here on the source's range was settled and handed to the engine factory.
    // The range is shorter than the bytes that tell its file system.
    kTooSmall,
    // The source or its first bytes cannot be read (`code`).
    kUnreadable,
    // A deep scan was asked for and the factory made another engine.
    kNoDeepEngine,
    // The deep engine's open failed (`code`).
    kDeepOpenFailed,
    // No FAT, NTFS or ext file system at the start; `fileSystem` names what the detection saw.
    // The session's source() tells whether it is an image or a whole disk with partitions.
    kUnknownFileSystem,
    // The file system `fileSystem` was recognised and its engine's open failed (`code`).
    kFileSystemOpenFailed,
};

struct OpenResult {
    OpenProblem problem = OpenProblem::kNone;
    SourceProblem sourceProblem = SourceProblem::kNone;
    ErrorCode code = err::kSuccess;
    std::string fileSystem;
    std::filesystem::path path;
    std::string detail;

    bool ok() const { return problem == OpenProblem::kNone; }
    // The source's disk, range and engine were settled: the factory was asked. A front end may
    // then say which device a disk number named, whether or not the open succeeded.
    bool rangeSettled() const {
        return problem == OpenProblem::kNone || problem >= OpenProblem::kTooSmall;
    }
};

}  // namespace torvane::workflow
