// Recovery of a list of found files into the category folders of a recovery folder, or into the
// folder tree the file system had.
//
// Each file goes to <folder>/<category>/<its name> (or <folder>/<its folders>/<its name>), made
// unique so that nothing already there is replaced, and never outside the folder whatever the
// name holds or whatever links lie below it. The engine reports each file's end through its
// recover callback; a copy stopped by the cancel check before that end left a partial file, which
// is deleted, so that the folder holds only whole files, and so is the partial file of a copy that
// failed (a full target, a read error), unless the caller keeps it. A recovered file takes the
// record's last-write time as its modification time where the record knows one.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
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
    // `code` says why; what was written is deleted (`partialDeleted`) unless the options keep
    // it, and then the error tells it is not whole.
    kFailed,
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
    // (a copy cancelled at its end is whole and stays). kFailed: whether what it wrote was
    // deleted; `incomplete` is set when a file of it stays.
    bool incomplete = false;
    bool partialDeleted = false;
    // The copy read an area of the source that the image's rescue map records as unreadable
    // (see image_map.h): it holds zeros there instead of the file's data. Such a copy is kept,
    // as the best there is.
    bool touchesUnreadable = false;
};

struct RecoveryOptions {
    // <folder>/<the record's folder path>/<name>, each folder's name made safe as file names
    // are; carved files, which have no folder, go to <folder>/carved/<category>/. Without it,
    // <folder>/<category>/<name>.
    bool keepPaths = false;
    // The modification time of each copy set to the record's last-write time when it has one.
    bool keepTimes = true;
    // What a failed copy wrote stays, under its name, instead of being deleted.
    bool keepPartial = false;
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
    // Of the recovered ones, those whose copy read an unreadable area (touchesUnreadable).
    size_t touchingUnreadable = 0;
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
                             const RecoveryCallbacks& callbacks,
                             const RecoveryOptions& options = {});
// The same for the files of a search, their records read from the scan logs a piece at a time;
// the `file` of a progress or an outcome is valid during its call only.
RecoverySummary RecoverFiles(IFileRecoveryParse& engine, const FoundFileList& files,
                             const std::filesystem::path& folder,
                             const RecoveryCallbacks& callbacks,
                             const RecoveryOptions& options = {});

// The Unix time a record's FILETIME stands for: FAT stores the local wall-clock time, NTFS and
// the others UTC. Nothing for a time of 0 or one past the calendar.
std::optional<int64_t> RecordUnixTime(const FoundFile& record, uint64_t fileTime);

}  // namespace torvane::workflow
