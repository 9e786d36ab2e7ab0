#include "ntfs/ntfs_test_util.h"

#include <deque>
#include <utility>

namespace torvane::testing {

std::map<std::string, FoundFile> ListTree(IFileRecoveryParse& engine) {
    std::map<std::string, FoundFile> tree;
    struct Pending {
        std::string path;
        FoundFile folder;
        int depth;
        bool root;
    };
    std::deque<Pending> queue;
    queue.push_back({"", FoundFile{}, 0, true});
    while (!queue.empty()) {
        const Pending current = std::move(queue.front());
        queue.pop_front();
        std::vector<FoundFile> children;
        if (engine.ListChildren(current.root ? nullptr : &current.folder, current.depth,
                                &children) != 0) {
            continue;
        }
        for (const FoundFile& child : children) {
            const std::string path = current.path + "/" + std::string(child.Name());
            tree[path] = child;
            if (child.isFolder)
                queue.push_back({path, child, current.depth + 1, false});
        }
    }
    return tree;
}

int CallbackLog::Recover(void* user, int progress, int, ErrorCode code, const char* target) {
    auto* log = static_cast<CallbackLog*>(user);
    log->calls.push_back({progress, code, target});
    if (log->cancelAt != 0 && static_cast<int>(log->calls.size()) == log->cancelAt)
        return RESULT_CANCELLED;
    return 0;
}

int CallbackLog::Percent(void* user, int percent, ErrorCode code) {
    auto* log = static_cast<CallbackLog*>(user);
    log->calls.push_back({percent, code, ""});
    return 0;
}

std::vector<int> CallbackLog::Progresses() const {
    std::vector<int> out;
    for (const Call& c : calls)
        out.push_back(c.progress);
    return out;
}

}  // namespace torvane::testing
