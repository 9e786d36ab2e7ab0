#include "workflow/file_recovery.h"

#include <string>
#include <system_error>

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

}  // namespace

RecoverySummary RecoverFiles(IFileRecoveryParse& engine, std::span<const FoundFile* const> files,
                             const fs::path& folder, const RecoveryCallbacks& callbacks) {
    RecoverySummary summary;
    summary.total = files.size();
    const int separators = RecoveryFolderSeparators(folder);
    CopyState state;
    state.callbacks = &callbacks;
    state.summary = &summary;
    state.current.total = files.size();
    (void)engine.SetCallbacks(nullptr, &OnRecover, &state, 100);
    for (size_t i = 0; i < files.size() && !summary.cancelled; ++i) {
        const FoundFile& record = *files[i];
        const fs::path target = RecoveryTargetPath(folder, record);
        state.current.index = i;
        state.current.file = &record;
        state.current.percent = 0;
        state.finalArrived = false;
        if (target.empty() || !IsWithinFolder(folder, target)) {
            ++summary.failed;
            state.Report(FileResult::kNoFreeName, {}, err::kFileExists);
            continue;
        }
        state.ShowProgress();
        const ErrorCode code = engine.Recover(&record, target, separators);
        summary.cancelled = code == RESULT_CANCELLED || state.Cancelled();
        if (state.finalArrived || code == err::kSuccess)
            continue;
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
    }
    (void)engine.SetCallbacks(nullptr, nullptr, nullptr, 100);
    return summary;
}

}  // namespace torvane::workflow
