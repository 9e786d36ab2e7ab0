#include "workflow/recovery_folder.h"

#include <system_error>

#include "disk/path_volume.h"
#include "engine/recovery_target.h"
#include "platform/path.h"

namespace torvane::workflow {

namespace fs = std::filesystem;

fs::path RecoveryFolderPath(const fs::path& absolute) {
    fs::path folder = absolute.lexically_normal();
    if (!folder.has_filename() && folder != folder.root_path())
        folder = folder.parent_path();
    return folder;
}

fs::path FileInTheWay(const fs::path& folder) {
    std::error_code ec;
    for (fs::path at = folder; !at.empty(); at = at.parent_path()) {
        const fs::file_status status = fs::status(at, ec);
        if (fs::exists(status))
            return fs::is_directory(status) ? fs::path() : at;
        if (at == at.parent_path())
            break;
    }
    return {};
}

bool LiesInScanLogFolder(const fs::path& folder, const fs::path& scanLogRoot) {
    if (scanLogRoot.empty())
        return false;
    // Resolved, so that a link to the log folder (or the logs reached through one) is caught too.
    std::error_code folderError;
    std::error_code rootError;
    const fs::path resolvedFolder = fs::weakly_canonical(folder, folderError);
    const fs::path resolvedRoot = fs::weakly_canonical(scanLogRoot, rootError);
    if (IsWithinFolder(RecoveryFolderPath(scanLogRoot), RecoveryFolderPath(folder)))
        return true;
    return !folderError && !rootError &&
           IsWithinFolder(RecoveryFolderPath(resolvedRoot), RecoveryFolderPath(resolvedFolder));
}

RecoveryFolderCheck PrepareRecoveryFolder(const SourceDevice& source, const fs::path& folder,
                                          bool allowOnSource, const fs::path& scanLogRoot,
                                          const fs::path& root) {
    RecoveryFolderCheck check;
    if (LiesInScanLogFolder(folder, scanLogRoot)) {
        check.problem = RecoveryFolderProblem::kInsideScanLogs;
        return check;
    }
    if (source.kind == SourceKind::kBlockDevice && !allowOnSource &&
        PathWritesReachDevice(root, folder, source.device)) {
        check.problem = RecoveryFolderProblem::kOnSource;
        return check;
    }
    if (const ErrorCode code = CreateFolderTree(folder)) {
        check.problem = RecoveryFolderProblem::kCannotCreate;
        check.code = code;
        check.inTheWay = FileInTheWay(folder);
    }
    return check;
}

}  // namespace torvane::workflow
