#include "workflow/file_recovery.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>
#include <functional>
#include <string>
#include <system_error>

#include "disk/unreadable_areas.h"
#include "engine/recovery_target.h"
#include "engine/target_path.h"
#include "platform/path.h"
#include "platform/time.h"

namespace torvane::workflow {
namespace {

namespace fs = std::filesystem;

// What the engine's recover callback works on.
struct CopyState {
    const RecoveryCallbacks* callbacks = nullptr;
    RecoverySummary* summary = nullptr;
    FileProgress current;
    bool finalArrived = false;  // the call at 100 came for the current file
    ErrorCode finalCode = err::kSuccess;
    bool touchesUnreadable = false;  // the current file's copy read an unreadable area

    bool Cancelled() const { return callbacks->cancelled && callbacks->cancelled(); }
    void Report(FileResult result, const fs::path& target, ErrorCode code, bool incomplete = false,
                bool partialDeleted = false) const {
        if (callbacks->outcome) {
            callbacks->outcome({current.index, current.file, result, target, code, incomplete,
                                partialDeleted, touchesUnreadable});
        }
    }
    void ShowProgress() const {
        if (callbacks->progress)
            callbacks->progress(current);
    }
};

int OnRecover(void* user, int progress, int scale, ErrorCode code, const char* /*target*/) {
    auto* state = static_cast<CopyState*>(user);
    const int percent = progress * scale / 100;
    // The file's end is reported once the engine has returned and closed it.
    if (percent >= 100 && !state->finalArrived) {
        state->finalArrived = true;
        state->finalCode = code;
    }
    if (state->Cancelled())
        return RESULT_CANCELLED;
    if (percent < 100) {
        state->current.percent = percent;
        state->ShowProgress();
    }
    return 0;
}

// <folder>/<the record's folders>/<name>, or <folder>/carved/<category>/<name> for a file known
// by its content only, the folders made and the name taken with ReserveFreeName.
ReservedTarget ReserveTreeTarget(TargetNamer& namer, IFileRecoveryParse& engine,
                                 const fs::path& folder, const FoundFile& record) {
    const std::string_view name = record.Name();
    fs::path parent = folder;
    if (record.engineKind == engine_kind::kSignature) {
        parent = parent / "carved" / std::string(CategoryFolder(name));
    } else {
        std::string path;
        if (engine.GetFolderPath(&record, &path) != err::kSuccess)
            path.clear();
        size_t start = 0;
        while (start < path.size()) {
            size_t end = path.find('/', start);
            if (end == std::string::npos)
                end = path.size();
            if (end > start)
                parent /= TargetFileName(std::string_view(path).substr(start, end - start));
            start = end + 1;
        }
    }
    ReservedTarget reserved;
    reserved.code = CreateFolderTree(parent, &reserved.linkRefused);
    if (reserved.code != err::kSuccess) {
        reserved.path = parent / TargetFileName(name);
        return reserved;
    }
    return ReserveFreeName(namer, parent / TargetFileName(name), record.isFolder != 0);
}

// Sets the copy's modification time; a time that cannot be set leaves the copy as it is.
void KeepTime(const FoundFile& record, const fs::path& target) {
    const std::optional<int64_t> seconds = RecordUnixTime(record, record.writeTime);
    if (!seconds)
        return;
    timespec times[2] = {};
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = static_cast<time_t>(*seconds);
    times[1].tv_nsec = static_cast<long>(record.writeTime % kFileTimeTicksPerSecond) * 100;
    fs::path relative;
    const RecoveryFolderScope* scope = RecoveryFolderScope::Holding(target, &relative);
    const int at = scope != nullptr ? scope->fd() : AT_FDCWD;
    const fs::path& name = scope != nullptr ? relative : target;
    (void)utimensat(at, name.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

// The walk over the files to copy: calls `copy` with each file's index and record, in order,
// until it answers false; the error of a failed read of the files, else 0.
using FileWalk =
    std::function<ErrorCode(const std::function<bool(size_t, const FoundFile&)>& copy)>;

RecoverySummary RecoverWalk(IFileRecoveryParse& engine, size_t total, const FileWalk& walk,
                            const fs::path& folder, const RecoveryCallbacks& callbacks,
                            const RecoveryOptions& options) {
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
        state.touchesUnreadable = false;
        const ReservedTarget reserved = options.keepPaths
                                            ? ReserveTreeTarget(namer, engine, folder, record)
                                            : ReserveRecoveryTarget(namer, folder, record);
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
        // The engine copies on this thread, so the thread's count tells this file's reads.
        const uint64_t unreadableBefore = UnreadableReadsOnThisThread();
        const ErrorCode returned = engine.Recover(&record, target, separators);
        state.touchesUnreadable = UnreadableReadsOnThisThread() != unreadableBefore;
        summary.cancelled = returned == RESULT_CANCELLED || state.Cancelled();
        // The final call tells the file's end; a copy that returned on its own without it is
        // whole, and one stopped before it left a partial file.
        const ErrorCode code = state.finalArrived ? state.finalCode : returned;
        if (code == err::kSuccess) {
            if (options.keepTimes)
                KeepTime(record, target);
            ++summary.recovered;
            summary.touchingUnreadable += state.touchesUnreadable ? 1 : 0;
            state.Report(FileResult::kRecovered, target, code);
        } else if (code == RESULT_CANCELLED && state.finalArrived) {
            state.Report(FileResult::kCancelled, target, code);
        } else if (code == RESULT_CANCELLED) {
            std::error_code ec;
            fs::remove(target, ec);
            state.Report(FileResult::kCancelled, target, code, true, !ec);
        } else {
            ++summary.failed;
            bool deleted = false;
            if (!options.keepPartial) {
                std::error_code ec;
                deleted = fs::remove(target, ec) && !ec;
            }
            state.Report(FileResult::kFailed, target, code, !deleted, deleted);
        }
        return !summary.cancelled;
    });
    StoreCallbacks(engine, nullptr, nullptr, nullptr, 100);
    return summary;
}

}  // namespace

RecoverySummary RecoverFiles(IFileRecoveryParse& engine, std::span<const FoundFile* const> files,
                             const fs::path& folder, const RecoveryCallbacks& callbacks,
                             const RecoveryOptions& options) {
    const FileWalk walk = [files](const std::function<bool(size_t, const FoundFile&)>& copy) {
        for (size_t i = 0; i < files.size(); ++i) {
            if (!copy(i, *files[i]))
                break;
        }
        return err::kSuccess;
    };
    return RecoverWalk(engine, files.size(), walk, folder, callbacks, options);
}

RecoverySummary RecoverFiles(IFileRecoveryParse& engine, const FoundFileList& files,
                             const fs::path& folder, const RecoveryCallbacks& callbacks,
                             const RecoveryOptions& options) {
    const FileWalk walk = [&files](const std::function<bool(size_t, const FoundFile&)>& copy) {
        return files.ForEach(copy);
    };
    return RecoverWalk(engine, files.size(), walk, folder, callbacks, options);
}

std::optional<int64_t> RecordUnixTime(const FoundFile& record, uint64_t fileTime) {
    SystemTime calendar;
    if (fileTime == 0 || !FileTimeToSystemTime(fileTime, &calendar))
        return std::nullopt;
    const bool localClock = record.engineKind == engine_kind::kFastFat ||
                            record.engineKind == engine_kind::kProfessionalFat;
    if (!localClock)
        return FileTimeToUnixTime(fileTime);
    std::tm wall = {};
    wall.tm_year = calendar.year - 1900;
    wall.tm_mon = calendar.month - 1;
    wall.tm_mday = calendar.day;
    wall.tm_hour = calendar.hour;
    wall.tm_min = calendar.minute;
    wall.tm_sec = calendar.second;
    wall.tm_isdst = -1;  // the zone's rule for that date decides
    const time_t seconds = std::mktime(&wall);
    if (seconds == static_cast<time_t>(-1))
        return std::nullopt;
    return static_cast<int64_t>(seconds);
}

}  // namespace torvane::workflow
