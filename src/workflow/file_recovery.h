// Recovery of a list of found files into the category folders of a recovery folder.
//
// Each file goes to <folder>/<category>/<its name>, made unique so that nothing already there is
// replaced, and never outside the folder whatever the name holds or whatever links lie below it.
// The engine reports each file's end through its recover callback; a copy stopped by the cancel
// check before that end left a partial file, which is deleted, so that the folder holds only whole
// files.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <span>

#include "engine/found_file.h"
#include "engine/recovery_engine.h"
#include "platform/error.h"
#include "workflow/found_file_list.h"
#include "workflow/session_callbacks.h"

namespace torvane::workflow {

// The file being copied, reported before its copy starts and as it goes on.
struct FileProgress {
    size_t index = 0;  // into the list
    size_t total = 0;
    const FoundFile* file = nullptr;
    int percent = 0;  // of this file: 0 before its copy starts
};

enum class FileResult {
    kRecovered,
    kFailed,      // `code` says why; what was written stays, the error tells it is not whole
    kNoFreeName,  // no unused name below the folder: nothing is written, `code` is err::kFileExists
    // A symbolic link below the folder (a category folder that is one, say) stood on the way to
    // `target`: it was not followed and nothing is written; `code` is err::kAccessDenied.
    kLinkRefused,
    kCancelled,  // the cancel check stopped its copy
};

struct FileOutcome {
    size_t index = 0;
    const FoundFile* file = nullptr;
    FileResult result = FileResult::kRecovered;
    std::filesystem::path target;  // empty for kNoFreeName
    ErrorCode code = err::kSuccess;
    // kCancelled: the copy stopped before its end, and whether its partial file was deleted
    // (a copy cancelled at its end is whole and stays).
    bool incomplete = false;
    bool partialDeleted = false;
};

struct RecoveryCallbacks {
    CancelCheck cancelled;
    std::function<void(const FileProgress&)> progress;
    // Once per file that was tried; after a cancel the remaining files are not tried.
    std::function<void(const FileOutcome&)> outcome;
};

struct RecoverySummary {
    size_t total = 0;  // files in the list
    size_t recovered = 0;
    size_t failed = 0;  // kFailed, kNoFreeName and kLinkRefused
    bool cancelled = false;
    // The records of a FoundFileList could not be read back from the scan log: the files from
    // there on were not tried.
    ErrorCode readError = err::kSuccess;
};

// Copies `files` in their order below `folder` (as RecoveryFolderPath gives it, made by
// PrepareRecoveryFolder) with `engine`, which found them. The engine's callbacks are replaced
// while it runs and cleared at the end.
RecoverySummary RecoverFiles(IFileRecoveryParse& engine, std::span<const FoundFile* const> files,
                             const std::filesystem::path& folder,
                             const RecoveryCallbacks& callbacks);
// The same for the files of a search, their records read from the scan logs a piece at a time;
// the `file` of a progress or an outcome is valid during its call only.
RecoverySummary RecoverFiles(IFileRecoveryParse& engine, const FoundFileList& files,
                             const std::filesystem::path& folder,
                             const RecoveryCallbacks& callbacks);

}  // namespace torvane::workflow
