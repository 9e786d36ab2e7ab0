// torvane-cli recover: copies every found file to DIR/<category>/<name>.
//
// Each file's result comes from the engine's RecoverCallback at 100. One line per recovered file
// goes to standard output; failures go to standard error with the system's text for the code.
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "cli/commands.h"
#include "cli/interrupt.h"
#include "cli/listing.h"
#include "cli/scan_session.h"
#include "disk/path_volume.h"
#include "engine/recovery_target.h"
#include "engine/target_path.h"
#include "platform/path.h"

namespace torvane::cli {
namespace {

namespace fs = std::filesystem;

// What the callback learns about the file being copied.
struct CopyState {
    ProgressLine* progress = nullptr;
    size_t index = 0;
    size_t total = 0;
    std::string name;
    bool finalArrived = false;  // the callback at 100 came for the current file
    size_t recovered = 0;
    size_t failed = 0;
};

// "<target>: <the system's text for the code>" on standard error.
void ReportFailure(const std::string& target, ErrorCode code) {
    std::fflush(stdout);
    std::fprintf(stderr, "%s: %s\n", PrintableText(target).c_str(), ErrorText(code).c_str());
}

void ShowProgress(const CopyState& state) {
    if (state.progress->enabled()) {
        state.progress->Show(std::to_string(state.index + 1) + "/" + std::to_string(state.total) +
                             " files, " + state.name);
    }
}

int OnRecover(void* user, int progress, int scale, ErrorCode code, const char* target) {
    auto* state = static_cast<CopyState*>(user);
    const int percent = progress * scale / 100;
    if (percent >= 100 && !state->finalArrived) {
        state->finalArrived = true;
        state->progress->Clear();
        if (code == err::kSuccess) {
            ++state->recovered;
            // One line per file, written at once: a reader sees each file as soon as it is done.
            std::printf("%s\n", PrintableText(target).c_str());
            std::fflush(stdout);
        } else if (code != RESULT_CANCELLED) {
            ++state->failed;
            ReportFailure(target, code);
        }
    }
    if (Interrupted())
        return RESULT_CANCELLED;
    if (percent < 100)
        ShowProgress(*state);
    return 0;
}

// The closest of `folder` and its parents that exists, when it is not a folder: what stops
// the folder being made. Empty when there is no such file in the way.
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

// False (with the message printed) when DIR is on the device being recovered from.
bool TargetIsSafe(const ScanSession& session, const fs::path& folder, bool force) {
    // Image sources are not checked: the image file's own volume is not being recovered.
    if (session.source().kind != SourceKind::kBlockDevice || force)
        return true;
    if (!PathWritesReachDevice("/", folder, session.source().device))
        return true;
    PrintError(folder.string() + " lies on " + session.sourcePath() +
               ", the device being recovered from: writing there can overwrite the deleted "
               "files; choose a folder on another drive, or use --force to write there anyway");
    return false;
}

}  // namespace

int RunRecover(const CommandLine& line) {
    // The folder as given, without one trailing separator, made absolute so that the printed
    // targets say where the files are.
    std::error_code ec;
    fs::path folder = fs::absolute(line.targetFolder, ec);
    if (ec) {
        PrintError("bad --to folder " + line.targetFolder + ": " + ec.message());
        return 1;
    }
    folder = folder.lexically_normal();
    if (!folder.has_filename() && folder != folder.root_path())
        folder = folder.parent_path();

    ScanSession session;
    Outcome outcome = session.Open(line);
    if (outcome != Outcome::kDone)
        return ExitStatusOf(outcome);
    if (!TargetIsSafe(session, folder, line.force))
        return 1;
    if (const ErrorCode code = CreateFolderTree(folder)) {
        const fs::path inTheWay = FileInTheWay(folder);
        PrintError("cannot create " + folder.string() + ": " +
                   (inTheWay.empty() ? ErrorText(code) : inTheWay.string() + " is not a folder"));
        return 1;
    }
    std::vector<FoundFile> results;
    outcome = session.ScanAndSearch(line.filter, &results);
    if (outcome != Outcome::kDone)
        return ExitStatusOf(outcome);

    const std::vector<ListedFile> listed = GroupByType(results);
    const int separators = RecoveryFolderSeparators(folder);
    CopyState state;
    state.progress = &session.progress();
    state.total = listed.size();
    IFileRecoveryParse& engine = session.engine();
    StoreCallbacks(engine, nullptr, &OnRecover, &state, 100);
    bool interrupted = false;
    for (size_t i = 0; i < listed.size() && !interrupted; ++i) {
        const FoundFile& record = *listed[i].record;
        const fs::path target = RecoveryTargetPath(folder, record);
        state.index = i;
        state.name = PrintableText(record.Name());
        state.finalArrived = false;
        if (target.empty() || !IsWithinFolder(folder, target)) {
            ++state.failed;
            PrintError(PrintableText(folder.string() + "/" + std::string(record.Name())) +
                       ": no free name for it in the recovery folder");
            continue;
        }
        ShowProgress(state);
        const ErrorCode code = engine.Recover(&record, target, separators);
        // Messages below start their own line.
        session.progress().Clear();
        interrupted = code == RESULT_CANCELLED || Interrupted();
        // A copy stopped before its final call left a partial file; one that returned on its
        // own is whole.
        if (code == RESULT_CANCELLED && !state.finalArrived) {
            fs::remove(target, ec);
            PrintError(PrintableText(target.string()) +
                       ": interrupted; the incomplete file was deleted");
        } else if (code != err::kSuccess && code != RESULT_CANCELLED && !state.finalArrived) {
            // An engine that failed without its final call still counts the file as failed.
            ++state.failed;
            ReportFailure(target.string(), code);
        }
    }
    session.progress().Clear();
    std::printf("Recovered %zu of %zu files to %s (%zu failed)\n", state.recovered, listed.size(),
                PrintableText(folder.string()).c_str(), state.failed);
    std::fflush(stdout);
    if (interrupted)
        return InterruptedExitStatus();
    return state.failed == 0 ? 0 : 1;
}

}  // namespace torvane::cli
