// The folder recovered files go to: its form, the check that it does not lie on the source, and
// its creation.
#pragma once

#include <filesystem>

#include "disk/source_device.h"
#include "platform/error.h"

namespace torvane::workflow {

// An absolute folder as recovery uses it and its messages show it: normalised, without a
// trailing separator (the root stays "/").
std::filesystem::path RecoveryFolderPath(const std::filesystem::path& absolute);

enum class RecoveryFolderProblem {
    kNone,
    // The folder lies on the partition or disk being recovered from: writing there can
    // overwrite the deleted files.
    kOnSource,
    // The folder lies at or below the scan-log folder, whose logs are deleted with everything
    // below them: the recovered files would go with them.
    kInsideScanLogs,
    // The folder cannot be created (`code`); `inTheWay` names the file that stands where a
    // folder of its path should be, when that is why.
    kCannotCreate,
};

struct RecoveryFolderCheck {
    RecoveryFolderProblem problem = RecoveryFolderProblem::kNone;
    ErrorCode code = err::kSuccess;
    std::filesystem::path inTheWay;

    bool ok() const { return problem == RecoveryFolderProblem::kNone; }
};

// The closest of `folder` and its parents that exists, when it is not a folder: what stops the
// folder being made. Empty when there is no such file in the way.
std::filesystem::path FileInTheWay(const std::filesystem::path& folder);

// True when `folder`, its links resolved as far as it exists, lies at or below `scanLogRoot`.
bool LiesInScanLogFolder(const std::filesystem::path& folder,
                         const std::filesystem::path& scanLogRoot);

// Checks `folder` against the source and the scan-log folder `scanLogRoot`, and creates it with
// its parents. A folder at or below `scanLogRoot` is always refused. A block-device source
// refuses a folder whose writes reach its device unless `allowOnSource`; image sources are not
// checked, as the image file's own volume is not being recovered. Devices are looked up below
// `root`.
RecoveryFolderCheck PrepareRecoveryFolder(const SourceDevice& source,
                                          const std::filesystem::path& folder, bool allowOnSource,
                                          const std::filesystem::path& scanLogRoot,
                                          const std::filesystem::path& root = "/");

}  // namespace torvane::workflow
