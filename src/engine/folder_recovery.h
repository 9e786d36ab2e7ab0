// The engines' `Recover`: one file, or a folder with everything below it.
//
// Each engine knows how to copy one file's data; walking a folder tree, creating the target
// folders and choosing the children's target names is the same for all of them.
#pragma once

#include <filesystem>
#include <functional>

#include "engine/found_file.h"
#include "engine/recovery_engine.h"
#include "platform/error.h"

namespace torvane {

// Copies one file record to `target` (the folder part exists); makes the recover callbacks.
using CopyFileFn =
    std::function<ErrorCode(const FoundFile& file, const std::filesystem::path& target)>;

// Null item: err::kInvalidParameter. A file: creates the folders of `target` and copies it there. A
// folder: creates `target` and copies the tree below it breadth first; each folder's children are
// listed with `engine.ListChildren`: the top folder at depth CountSeparators(target) -
// `outputSeparators`, each folder below it at its parent's depth + 1. A child's target is its
// folder plus its name made safe (SafeComponentName) and cut to 255 bytes, numbered as
// UniqueTargetPath numbers when that path is taken, so children sharing a name all survive; the
// name is taken by an exclusive create before the copy (ReserveFreeName). A copy that
// returns RESULT_CANCELLED ends the walk with it; otherwise the result is that of the last listing
// or copy (each file's failure has been reported through the recover callback).
ErrorCode RecoverItem(IFileRecoveryParse& engine, const FoundFile* item,
                      const std::filesystem::path& target, int outputSeparators,
                      const CopyFileFn& copyFile);

}  // namespace torvane
