#include "workflow/recovery_folder.h"

#include <system_error>

#include "disk/path_volume.h"
#include "engine/recovery_target.h"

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

RecoveryFolderCheck PrepareRecoveryFolder(const SourceDevice& source, const fs::path& folder,
                                          bool allowOnSource, const fs::path& root) {
    RecoveryFolderCheck check;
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
