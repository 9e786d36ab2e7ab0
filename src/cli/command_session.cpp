#include "cli/command_session.h"

#include <cstdio>

#include "cli/file_system_choice.h"
#include "cli/interrupt.h"
#include "cli/listing.h"
#include "cli/resume_question.h"
#include "cli/size_text.h"
#include "cli/source_text.h"
#include "cli/type_choice.h"
#include "platform/error.h"
#include "workflow/kept_scans.h"
#include "workflow/source_engine.h"

namespace torvane::cli {

using workflow::OpenProblem;
using workflow::ScanProblem;

CommandSession::CommandSession()
    : session_({
          .cancelled = [] { return Interrupted(); },
          .scanProgress = [this](const workflow::ScanProgress& step) { ShowScanProgress(step); },
          .searchProgress =
              [this](int percent) {
                  progress_.Show("Searching " + std::to_string(percent) + "%", percent >= 100);
              },
          .decideResume =
              [this](const workflow::EarlierScan& earlier) { return DecideResume(earlier); },
          .notice = [this](const workflow::Notice& notice) { Tell(notice); },
      }) {}

CommandSession::~CommandSession() {
    progress_.Clear();
    session_.Close();
}

Outcome CommandSession::Open(const CommandLine& line) {
    if (const Outcome chosen = CheckFileSystemChoice(line); chosen != Outcome::kDone)
        return chosen;
    resume_ = line.rescan ? ResumeChoice::kDiscard : line.resume;
    rescan_ = line.rescan;
    workflow::SessionOptions options;
    options.source = line.source;
    options.deep = line.deep;
    options.map.path = line.mapFile;
    options.map.none = line.noMap;
    const workflow::OpenResult result = session_.Open(options);
    // Disk numbers move when a disk comes or goes: say which device the number named.
    if (result.rangeSettled() && IsDiskSourceSpec(line.source)) {
        std::fflush(stdout);
        std::fprintf(stderr, "reading %s: %s\n", line.source.c_str(),
                     SourceRangeText(session_.source()).c_str());
    }
    if (result.ok()) {
        TellMapInUse();
        return Outcome::kDone;
    }
    ReportOpenProblem(result);
    switch (result.problem) {
        case OpenProblem::kCancelled: return Outcome::kInterrupted;
        case OpenProblem::kLockFileOpen:
        case OpenProblem::kLockFailed:
            return Interrupted() ? Outcome::kInterrupted : Outcome::kFailed;
        default: return Outcome::kFailed;
    }
}

void CommandSession::ReportOpenProblem(const workflow::OpenResult& result) const {
    const std::string& source = sourcePath();
    const std::string code = ErrorText(result.code);
    // A device only root may read is the usual reason on a desktop: say what to do.
    const std::string readCode =
        code +
        (result.code == err::kAccessDenied && session_.source().kind != SourceKind::kImageFile
             ? " (reading a device needs administrator rights: run the command with sudo)"
             : "");
    switch (result.problem) {
        case OpenProblem::kNone: return;
        case OpenProblem::kSource:
            PrintError(SourceProblemMessage(source, result.sourceProblem));
            return;
        case OpenProblem::kMapNeedsImage:
            PrintError("--map applies to image files; " + source + " is a device");
            return;
        case OpenProblem::kMapUnusable:
            PrintError("cannot use the rescue map " + result.path.string() + " of " + source +
                       ": " + (result.detail.empty() ? code : result.detail) +
                       " (--no-map scans the image without it)");
            return;
        case OpenProblem::kScanLogRoot:
            PrintError("cannot create the scan-log folder " + result.path.string() + ": " + code);
            return;
        case OpenProblem::kLockFileOpen:
            PrintError("cannot open the lock file " + result.path.string() + ": " + code);
            return;
        case OpenProblem::kLockFailed:
            PrintError("cannot lock " + result.path.string() + ": " + code);
            return;
        case OpenProblem::kCancelled:
            PrintError("interrupted while waiting for another torvane-cli");
            return;
        case OpenProblem::kDisksKeptChanging:
            PrintError(source +
                       ": the disks of this machine kept changing while it was opened; "
                       "try again");
            return;
        case OpenProblem::kTooSmall:
            PrintError(source + " is too small to hold a file system");
            return;
        case OpenProblem::kUnreadable:
            PrintError("cannot read " + source + ": " + readCode);
            return;
        case OpenProblem::kNoDeepEngine:
            PrintError("deep scans are not available in this build");
            return;
        case OpenProblem::kDeepOpenFailed:
            PrintError("cannot open " + source + " for a deep scan: " + readCode);
            return;
        case OpenProblem::kUnknownFileSystem: ReportUnknownFileSystem(result.fileSystem); return;
        case OpenProblem::kFileSystemOpenFailed:
            PrintError("cannot open the " + result.fileSystem + " file system of " + source + ": " +
                       readCode);
            return;
    }
}

void CommandSession::TellMapInUse() const {
    const workflow::ImageMap& map = session_.imageMap();
    if (map.path.empty())
        return;
    PrintError("reading the unreadable areas of " + sourcePath() + " from " + map.path.string() +
               ": " + std::to_string(map.unreadableAreas) +
               (map.unreadableAreas == 1 ? " area, " : " areas, ") + SizeText(map.unreadableBytes));
}

void CommandSession::ReportUnknownFileSystem(const std::string& kindName) const {
    const SourceDevice& device = source();
    const VolumeKind volume = workflow::SourceVolumeKind(sourcePath(), device);
    std::string message = sourcePath() + " holds no FAT, NTFS or ext file system at its start";
    if (device.wholeDisk && !device.partitionNodes.empty()) {
        message += device.kind == SourceKind::kImageFile
                       ? "; it is an image of a whole disk, use one of its partitions:"
                       : "; it is a whole disk, use one of its partitions:";
        for (const std::filesystem::path& node : device.partitionNodes)
            message += " " + node.string();
    } else if (volume.ambiguous()) {
        message += " (found: " + volume.Text() + "); two file systems claim it";
    } else if (volume.known()) {
        message += " (found: " + volume.name() + "); only --deep scans it";
    } else {
        message += " (found: " + kindName +
                   "); --deep sweeps it whole for files known by their "
                   "content";
    }
    PrintError(message);
}

workflow::ResumeDecision CommandSession::DecideResume(const workflow::EarlierScan& earlier) const {
    switch (resume_) {
        case ResumeChoice::kResume: return workflow::ResumeDecision::kContinue;
        case ResumeChoice::kDiscard: return workflow::ResumeDecision::kStartOver;
        case ResumeChoice::kAsk: break;
    }
    // A finished scan is kept to be used again: it is said, not asked (--rescan replaces it).
    if (earlier.finished)
        return workflow::ResumeDecision::kContinue;
    // Without a terminal to ask on, the earlier scan is continued, as the question's default.
    if (!CanAskOnTerminal())
        return workflow::ResumeDecision::kContinue;
    const std::string question = "An unfinished deep scan of this source exists (scan log " +
                                 earlier.logFolder + "). Continue it?";
    switch (AskYesNo(question)) {
        case Answer::kYes: return workflow::ResumeDecision::kContinue;
        case Answer::kNo: return workflow::ResumeDecision::kStartOver;
        case Answer::kInterrupted: break;
    }
    return workflow::ResumeDecision::kCancel;
}

void CommandSession::Tell(const workflow::Notice& notice) {
    progress_.Clear();
    switch (notice.kind) {
        case workflow::NoticeKind::kWaitingForLock:
            std::fprintf(stderr, "torvane-cli: waiting for another torvane-cli to finish...\n");
            return;
        case workflow::NoticeKind::kRegistryNotSaved:
            PrintError("cannot save the scan-log registry: " + ErrorText(notice.code));
            return;
        case workflow::NoticeKind::kEarlierScanDiscarded:
            PrintError(std::string(rescan_ ? "replaced the kept deep scan of "
                                           : "discarded the earlier deep scan of ") +
                       sourcePath() + "; starting over");
            return;
        case workflow::NoticeKind::kEarlierScanContinued:
            if (notice.finished) {
                PrintError("using the finished deep scan of " +
                           ScanDateText(workflow::LogFolderDate(notice.folder)) + " in " +
                           notice.folder + " (--rescan scans afresh)");
            } else {
                PrintError("continuing the unfinished deep scan in " + notice.folder);
            }
            return;
        case workflow::NoticeKind::kFastPhaseFailed:
            PrintError("the file system of " + sourcePath() + " could not be read (" +
                       ErrorText(notice.code) + "); the whole source was swept instead");
            return;
    }
}

void CommandSession::ShowScanProgress(const workflow::ScanProgress& step) {
    if (!progress_.enabled())
        return;
    std::string text = "Scanning " + std::to_string(step.percent) + "%";
    if (step.counting)
        text += ", " + std::to_string(step.found) + " found";
    text += ", " + TimeLeftText(step.secondsLeft);
    progress_.Show(text, step.percent >= 100);
}

Outcome CommandSession::Scan() {
    const workflow::ScanResult result = session_.Scan();
    progress_.Clear();
    switch (result.problem) {
        case ScanProblem::kNone:
            // A finished deep scan stays registered until the user drops it, so that the next
            // command on the unchanged source, an interrupted recovery's too, uses it again.
            if (session_.deep())
                session_.KeepLogFolder();
            return Outcome::kDone;
        case ScanProblem::kCancelled:
            if (result.logKept) {
                PrintError("interrupted; the deep scan's log " + logFolder() +
                           " is kept, and the next run with --deep on this unchanged source "
                           "continues it");
            }
            return Outcome::kInterrupted;
        case ScanProblem::kDiscardFailed:
            PrintError("cannot delete the earlier deep scan's log folder " + result.folder + ": " +
                       ErrorText(result.code));
            return Outcome::kFailed;
        case ScanProblem::kScanFailed:
            PrintError("scan of " + sourcePath() + " failed: " +
                       (result.code == err::kMediaChanged
                            ? std::string("the source changed size during the scan")
                            : ErrorText(result.code)));
            if (result.logKept)
                PrintError("what was found up to the last checkpoint is kept in " + logFolder());
            return Outcome::kFailed;
    }
    return Outcome::kFailed;
}

Outcome CommandSession::Search(const std::string& filter, workflow::FoundFileList* out) {
    const ErrorCode code = session_.Search(filter, out);
    searched_ = out->size();
    progress_.Clear();
    if (code == RESULT_CANCELLED)
        return Outcome::kInterrupted;
    if (code != err::kSuccess) {
        PrintError("search of the scan results failed: " + ErrorText(code));
        return Outcome::kFailed;
    }
    return Outcome::kDone;
}

Outcome CommandSession::SearchAndSelect(const std::string& filter,
                                        const workflow::FileSelection& selection,
                                        workflow::FoundFileList* out) {
    const Outcome searched = Search(filter, out);
    if (searched != Outcome::kDone)
        return searched;
    if (const ErrorCode code = workflow::SelectAndOrder(engine(), selection, out)) {
        PrintError("cannot read the found files from the scan log: " + ErrorText(code));
        return Outcome::kFailed;
    }
    return Interrupted() ? Outcome::kInterrupted : Outcome::kDone;
}

void CommandSession::HintWhenNothingFound(const std::string& filter) const {
    if (session_.deep() || searched_ != 0 || filter != DefaultFilter())
        return;
    PrintError("the fast scan found no deleted files on " + sourcePath() +
               "; a deep scan (--deep) also sweeps the free space for the files of a formatted "
               "volume, lost folders and files known by their content");
}

Outcome CommandSession::ScanAndSearch(const std::string& filter, workflow::FoundFileList* out) {
    const Outcome scanned = Scan();
    return scanned == Outcome::kDone ? Search(filter, out) : scanned;
}

}  // namespace torvane::cli
