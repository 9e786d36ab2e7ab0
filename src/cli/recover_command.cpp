// torvane-cli recover: copies the found files the options pick to DIR/<category>/<name>, or into
// the folder tree they had with --keep-paths.
//
// The workflow copies the files and reports each one's outcome. One line per recovered file goes
// to standard output; failures go to standard error with the system's text for the code.
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "cli/command_session.h"
#include "cli/commands.h"
#include "cli/interrupt.h"
#include "cli/listed_files.h"
#include "cli/listing.h"
#include "workflow/file_recovery.h"
#include "workflow/found_file_list.h"
#include "workflow/recovery_folder.h"

namespace torvane::cli {
namespace {

namespace fs = std::filesystem;

// "<target>: <the system's text for the code>" on standard error.
void ReportFailure(const std::string& target, ErrorCode code) {
    std::fflush(stdout);
    std::fprintf(stderr, "%s: %s\n", PrintableText(target).c_str(), ErrorText(code).c_str());
}

void ReportOutcome(const workflow::FileOutcome& outcome, const fs::path& folder,
                   size_t* partialKept) {
    switch (outcome.result) {
        case workflow::FileResult::kRecovered:
            // One line per file, written at once: a reader sees each file as soon as it is done.
            std::printf("%s\n", PrintableText(outcome.target.string()).c_str());
            std::fflush(stdout);
            if (outcome.touchesUnreadable) {
                PrintError(PrintableText(outcome.target.string()) +
                           ": touches unreadable sectors; kept, with zeros where the image's map "
                           "records them");
            }
            return;
        case workflow::FileResult::kFailed:
            if (outcome.partialDeleted) {
                ReportFailure(outcome.target.string() + " (not finished, deleted)", outcome.code);
            } else if (outcome.incomplete && fs::exists(outcome.target)) {
                ++*partialKept;
                ReportFailure(outcome.target.string() + " (partial file kept)", outcome.code);
            } else {
                ReportFailure(outcome.target.string(), outcome.code);
            }
            return;
        case workflow::FileResult::kNoFreeName:
            PrintError(PrintableText(folder.string() + "/" + std::string(outcome.file->Name())) +
                       ": no free name for it in the recovery folder");
            return;
        case workflow::FileResult::kLinkRefused:
            PrintError(PrintableText(outcome.target.string()) +
                       ": not written: a symbolic link inside the recovery folder was refused, so "
                       "that nothing lands outside it");
            return;
        case workflow::FileResult::kCancelled:
            // A copy cancelled at its end is whole and stays without a word.
            if (outcome.incomplete) {
                PrintError(PrintableText(outcome.target.string()) +
                           (outcome.partialDeleted
                                ? ": interrupted; the incomplete file was deleted"
                                : ": interrupted; the incomplete file could not be deleted"));
            }
            return;
    }
}

// False (with the message printed) when DIR is on the device being recovered from, inside the
// scan-log folder, or cannot be made.
bool PrepareFolder(const CommandSession& session, const fs::path& folder, bool force) {
    const workflow::RecoveryFolderCheck check =
        workflow::PrepareRecoveryFolder(session.source(), folder, force, session.scanLogRoot());
    switch (check.problem) {
        case workflow::RecoveryFolderProblem::kNone: return true;
        case workflow::RecoveryFolderProblem::kOnSource:
            PrintError(folder.string() + " lies on " + session.sourcePath() +
                       ", the device being recovered from: writing there can overwrite the "
                       "deleted files; choose a folder on another drive, or use --force to write "
                       "there anyway");
            return false;
        case workflow::RecoveryFolderProblem::kInsideScanLogs:
            PrintError(
                folder.string() + " lies inside the scan-log folder " +
                session.scanLogRoot().string() +
                ", which is deleted with the scan logs: choose a recovery folder outside it");
            return false;
        case workflow::RecoveryFolderProblem::kCannotCreate:
            PrintError("cannot create " + folder.string() + ": " +
                       (check.inTheWay.empty() ? ErrorText(check.code)
                                               : check.inTheWay.string() + " is not a folder"));
            return false;
    }
    return false;
}

}  // namespace

int RunRecover(const CommandLine& line) {
    // The folder as given, made absolute so that the printed targets say where the files are.
    std::error_code ec;
    const fs::path absolute = fs::absolute(line.targetFolder, ec);
    if (ec) {
        PrintError("bad --to folder " + line.targetFolder + ": " + ec.message());
        return 1;
    }
    const fs::path folder = workflow::RecoveryFolderPath(absolute);
    // The list is read before the scan, so that a mistyped file costs no scan.
    workflow::FileSelection selection = line.selection;
    if (!line.fromList.empty()) {
        std::string error;
        selection.fromList = true;
        if (!ReadListedFiles(line.fromList, &selection.listed, &error)) {
            PrintError(error);
            return 1;
        }
    }

    CommandSession session;
    Outcome outcome = session.Open(line);
    if (outcome != Outcome::kDone)
        return ExitStatusOf(outcome);
    if (!PrepareFolder(session, folder, line.force))
        return 1;
    workflow::FoundFileList files;
    outcome = session.Scan();
    if (outcome == Outcome::kDone)
        outcome = session.SearchAndSelect(line.filter, selection, &files);
    if (outcome != Outcome::kDone)
        return ExitStatusOf(outcome);
    bool missing = false;
    if (selection.fromList && files.size() < selection.listed.size()) {
        missing = true;
        PrintError(std::to_string(selection.listed.size() - files.size()) + " of the " +
                   std::to_string(selection.listed.size()) + " files of " + line.fromList +
                   " are not among the files this scan of " + session.sourcePath() + " found");
    }

    ProgressLine& progress = session.progress();
    workflow::RecoveryCallbacks callbacks;
    callbacks.cancelled = [] { return Interrupted(); };
    callbacks.progress = [&progress](const workflow::FileProgress& current) {
        if (progress.enabled()) {
            progress.Show(std::to_string(current.index + 1) + "/" + std::to_string(current.total) +
                          " files, " + PrintableText(current.file->Name()));
        }
    };
    size_t partialKept = 0;
    callbacks.outcome = [&progress, &folder, &partialKept](const workflow::FileOutcome& result) {
        // Messages start their own line.
        progress.Clear();
        ReportOutcome(result, folder, &partialKept);
    };
    workflow::RecoveryOptions options;
    options.keepPaths = line.keepPaths;
    options.keepTimes = line.keepTimes;
    options.keepPartial = line.keepPartial;
    const workflow::RecoverySummary summary =
        workflow::RecoverFiles(session.engine(), files, folder, callbacks, options);
    progress.Clear();
    if (summary.readError != err::kSuccess)
        PrintError("cannot read the found files from the scan log: " +
                   ErrorText(summary.readError));
    std::printf("Recovered %zu of %zu files to %s (%zu failed", summary.recovered, summary.total,
                PrintableText(folder.string()).c_str(), summary.failed);
    if (partialKept != 0)
        std::printf(", %zu of them kept as partial files", partialKept);
    if (summary.touchingUnreadable != 0)
        std::printf(", %zu touching unreadable sectors", summary.touchingUnreadable);
    std::printf(")\n");
    std::fflush(stdout);
    if (summary.total == 0)
        session.HintWhenNothingFound(line.filter);
    if (summary.cancelled)
        return InterruptedExitStatus();
    return summary.failed == 0 && summary.readError == err::kSuccess && !missing ? 0 : 1;
}

}  // namespace torvane::cli
