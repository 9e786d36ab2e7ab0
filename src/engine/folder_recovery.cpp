#include "engine/folder_recovery.h"

#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "engine/recovery_target.h"
#include "engine/target_path.h"
#include "platform/path.h"
#include "platform/text.h"

namespace torvane {
namespace {

struct QueuedFolder {
    FoundFile record;
    std::filesystem::path target;
    int depth = 0;
};

// The target of a child inside `folder`: its safe name, numbered when the name is taken (a file
// recovered before, or a sibling of the same name), and taken at once so that nothing is
// replaced. A name that cannot be taken is still returned: its copy reports why.
std::filesystem::path ChildTarget(TargetNamer& namer, const std::filesystem::path& folder,
                                  const FoundFile& child) {
    const std::filesystem::path wanted = folder / TargetFileName(child.Name());
    const ReservedTarget reserved = ReserveFreeName(namer, wanted, child.isFolder != 0);
    return reserved.path.empty() ? wanted : reserved.path;
}

ErrorCode RecoverFolder(IFileRecoveryParse& engine, const FoundFile& folder,
                        const std::filesystem::path& target, int outputSeparators,
                        const CopyFileFn& copyFile) {
    if (const ErrorCode code = CreateFolderTree(target))
        return code;
    ErrorCode result = err::kSuccess;
    std::deque<QueuedFolder> queue;
    // The depth of the top folder comes from its target path; each level below adds one, so a
    // separator character inside a recovered name does not shift the listings.
    queue.push_back({folder, target, CountSeparators(target.string()) - outputSeparators});
    std::vector<FoundFile> children;
    TargetNamer namer;
    while (!queue.empty()) {
        const QueuedFolder current = std::move(queue.front());
        queue.pop_front();
        children.clear();
        result = engine.ListChildren(&current.record, current.depth, &children);
        if (result != err::kSuccess)
            continue;
        for (const FoundFile& child : children) {
            const std::filesystem::path childTarget = ChildTarget(namer, current.target, child);
            if (child.isFolder) {
                // A folder that cannot be made shows up as failures of the files inside it.
                static_cast<void>(CreateFolderTree(childTarget));
                queue.push_back({child, childTarget, current.depth + 1});
                result = err::kSuccess;
                continue;
            }
            result = copyFile(child, childTarget);
            if (result == RESULT_CANCELLED)
                return result;
        }
    }
    return result;
}

}  // namespace

ErrorCode RecoverItem(IFileRecoveryParse& engine, const FoundFile* item,
                      const std::filesystem::path& target, int outputSeparators,
                      const CopyFileFn& copyFile) {
    if (item == nullptr) {
        SetLastError(err::kInvalidParameter);
        return err::kInvalidParameter;
    }
    if (item->isFolder)
        return RecoverFolder(engine, *item, target, outputSeparators, copyFile);
    if (const ErrorCode code = CreateFolderTree(target.parent_path()))
        return code;
    return copyFile(*item, target);
}

}  // namespace torvane
