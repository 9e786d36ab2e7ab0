/*
 * Walks an engine's folders through a first-in, first-out queue and files each child under a path
 * built from its parent's.
 */
#include "support/engine_tree.h"

#include <deque>
#include <vector>

namespace torvane::testing {

ListedTree ListTree(IFileRecoveryParse& engine) {
    struct Pending {
        std::string path;
        FoundFile folder;
        int depth;
        bool root;
    };
    ListedTree tree;
    std::deque<Pending> queue{{"", FoundFile{}, 0, true}};
    // The cap counts listing calls, failed ones included; on reaching it the partial tree is
    // returned.
    for (int folders = 0; !queue.empty() && folders < 100000; ++folders) {
        const Pending current = queue.front();
        queue.pop_front();
        std::vector<FoundFile> children;
        if (engine.ListChildren(current.root ? nullptr : &current.folder, current.depth,
                                &children) != 0)
            continue;
        for (const FoundFile& child : children) {
            const std::string path = current.path + "/" + std::string(child.Name());
            // Children sharing one name share a key, so the later record replaces the earlier.
            tree[path] = {child, current.depth};
            if (child.isFolder)
                queue.push_back({path, child, current.depth + 1, false});
        }
    }
    return tree;
}

}  // namespace torvane::testing
