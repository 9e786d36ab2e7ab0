#include "workflow/file_recovery.h"

#include <functional>
#include <string>
#include <system_error>

#include "engine/recovery_target.h"
#include "engine/target_path.h"
#include "platform/path.h"

namespace torvane::workflow {
namespace {

namespace fs = std::filesystem;

// What the engine's recover callback works on.
struct CopyState {
    const RecoveryCallbacks* callbacks = nullptr;
    RecoverySummary* summary = nullptr;
    FileProgress current;
    bool finalArrived = false;  // the call at 100 came for the current file

    bool Cancelled() const { return callbacks->cancelled && callbacks->cancelled(); }
    void Report(FileResult result, const fs::path& target, ErrorCode code, bool incomplete = false,
                bool partialDeleted = false) const {
        if (callbacks->outcome) {
            callbacks->outcome(
                {current.index, current.file, result, target, code, incomplete, partialDeleted});
        }
    }
    void ShowProgress() const {
        if (callbacks->progress)
            callbacks->progress(current);
    }
};

int OnRecover(void* user, int progress, int scale, ErrorCode code, const char* target) {
    auto* state = static_cast<CopyState*>(user);
    const int percent = progress * scale / 100;
    if (percent >= 100 && !state->finalArrived) {
        state->finalArrived = true;
        if (code == err::kSuccess) {
            ++state->summary->recovered;
            state->Report(FileResult::kRecovered, target, code);
        } else if (code != RESULT_CANCELLED) {
            ++state->summary->failed;
            state->Report(FileResult::kFailed, target, code);
        } else {
            state->Report(FileResult::kCancelled, target, code);
        }
    }
    if (state->Cancelled())
        return RESULT_CANCELLED;
    if (percent < 100) {
        state->current.percent = percent;
        state->ShowProgress();
    }
    return 0;
}

// The walk over the files to copy: calls `copy` with each file's index and record, in order,
// until it answers false; the error of a failed read of the files, else 0.
using FileWalk =
    std::function<ErrorCode(const std::function<bool(size_t, const FoundFile&)>& copy)>;

RecoverySummary RecoverWalk(IFileRecoveryParse& engine, size_t total, const FileWalk& walk,
                            const fs::path& folder, const RecoveryCallbacks& callbacks) {
    RecoverySummary summary;
    summary.total = total;
    const int separators = RecoveryFolderSeparators(folder);
    CopyState state;
    state.callbacks = &callbacks;
    state.summary = &summary;
    state.current.total = total;
    StoreCallbacks(engine, nullptr, &OnRecover, &state, 100);
    // Everything below the folder is reached from it without following a link, the engine's own
    // folders and files included.
    const RecoveryFolderScope beneath(folder);
    TargetNamer namer;
    summary.readError = walk([&](size_t index, const FoundFile& record) {
        state.current.index = index;
        state.current.file = &record;
        state.current.percent = 0;
        state.finalArrived = false;
        const ReservedTarget reserved = ReserveRecoveryTarget(namer, folder, record);
        const fs::path& target = reserved.path;
        if (target.empty() || !IsWithinFolder(folder, target)) {
            ++summary.failed;
            state.Report(FileResult::kNoFreeName, {}, err::kFileExists);
            return true;
        }
        if (reserved.code != err::kSuccess) {
            ++summary.failed;
            state.Report(reserved.linkRefused ? FileResult::kLinkRefused : FileResult::kFailed,
                         target, reserved.code);
            return true;
        }
        state.ShowProgress();
        const ErrorCode code = engine.Recover(&record, target, separators);
        summary.cancelled = code == RESULT_CANCELLED || state.Cancelled();
        if (state.finalArrived || code == err::kSuccess)
            return !summary.cancelled;
        // A copy stopped before its final call left a partial file; one that returned on its
        // own is whole.
        if (code == RESULT_CANCELLED) {
            std::error_code ec;
            fs::remove(target, ec);
            state.Report(FileResult::kCancelled, target, code, true, !ec);
        } else {
            // An engine that failed without its final call still counts the file as failed.
            ++summary.failed;
            state.Report(FileResult::kFailed, target, code);
        }
        return !summary.cancelled;
    });
    StoreCallbacks(engine, nullptr, nullptr, nullptr, 100);
    return summary;
}

}  // namespace

RecoverySummary RecoverFiles(IFileRecoveryParse& engine, std::span<const FoundFile* const> files,
                             const fs::path& folder, const RecoveryCallbacks& callbacks) {
    const FileWalk walk = [files](const std::function<bool(size_t, const FoundFile&)>& copy) {
        for (size_t i = 0; i < files.size(); ++i) {
            if (!copy(i, *files[i]))
                break;
        }
        return err::kSuccess;
    };
    return RecoverWalk(engine, files.size(), walk, folder, callbacks);
}

RecoverySummary RecoverFiles(IFileRecoveryParse& engine, const FoundFileList& files,
                             const fs::path& folder, const RecoveryCallbacks& callbacks) {
    const FileWalk walk = [&files](const std::function<bool(size_t, const FoundFile&)>& copy) {
        return files.ForEach(copy);
    };
    return RecoverWalk(engine, files.size(), walk, folder, callbacks);
}

}  // namespace torvane::workflow
