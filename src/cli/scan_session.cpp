#include "cli/scan_session.h"

#include <cstdio>

#include "cli/interrupt.h"
#include "cli/resume_question.h"
#include "cli/source_text.h"
#include "deep/engine_factory.h"
#include "deep/professional_recovery.h"
#include "disk/file_system_detect.h"
#include "disk/whole_disks.h"
#include "platform/error.h"
#include "platform/folders.h"

namespace torvane::cli {
namespace {

// Front ends without drive letters number a partition by its place in their list and images
// from 1001; the command line has one source.
constexpr uint16_t kDiskSourceNumber = 1;
constexpr uint16_t kImageSourceNumber = 1001;
// How often a disk is opened again when its number moved meanwhile.
constexpr int kOpenAttempts = 5;

}  // namespace

ScanSession::~ScanSession() {
    progress_.Clear();
    deep_ = nullptr;
    engine_.reset();  // closes the log files before their folder goes
    if (registry_ != nullptr && !logFolder_.empty() && !keepLog_)
        DeleteLogFolder();
}

void ScanSession::DeleteLogFolder() {
    // A folder that cannot be deleted only stays behind: nothing names it, and a new scan
    // clears a leftover folder of its number before using it.
    static_cast<void>(registry_->DeleteLogFolder(logFolder_));
    // The entry of a deep scan leaves the registry file too, so that it never names a folder
    // that is gone.
    if (deepScan_) {
        if (const ErrorCode code = registry_->SaveRegistry())
            PrintError("cannot save the scan-log registry: " + ErrorText(code));
    }
}

Outcome ScanSession::Open(const std::string& source, bool deep, ResumeChoice resume) {
    sourcePath_ = source;
    if (!Resolve())
        return Outcome::kFailed;
    std::filesystem::path root;
    if (const ErrorCode code = EnsureScanLogRoot(&root)) {
        PrintError("cannot create the scan-log folder " + ScanLogRoot().string() + ": " +
                   ErrorText(code));
        return Outcome::kFailed;
    }
    std::string error;
    if (!lock_.Acquire(root, &error)) {
        PrintError(error);
        return Interrupted() ? Outcome::kInterrupted : Outcome::kFailed;
    }
    // Loaded only now, so that it holds what the previous command saved.
    registry_ = &ScanLogRegistry::Registry();

    EngineRequest request;
    request.registry = registry_;
    request.professional = deep;
    deepScan_ = deep;
    resume_ = resume;
    EngineOutcome outcome;
    for (int attempt = 1;; ++attempt) {
        outcome = EngineOutcome{};
        if (device_.kind == SourceKind::kImageFile) {
            engine_ = CreateEngineForImage(source, kImageSourceNumber, request, &outcome);
            break;
        }
        engine_ = CreateEngineForDisk(device_.diskNumber, device_.startSector, device_.sectorCount,
                                      kDiskSourceNumber, request, &outcome);
        // The factory and the engine open the disk by its number, its place in the disk list: a
        // disk that came or went meanwhile may have handed that number to another disk. Open
        // again until the number still names ours.
        if (DiskNumberStillNamesSource())
            break;
        engine_.reset();
        if (attempt == kOpenAttempts) {
            PrintError(source +
                       ": the disks of this machine kept changing while it was opened; "
                       "try again");
            return Outcome::kFailed;
        }
        if (!Resolve())
            return Outcome::kFailed;
    }
    // Disk numbers move when a disk comes or goes: say which device the number named.
    if (IsDiskSourceSpec(source)) {
        std::fflush(stdout);
        std::fprintf(stderr, "reading %s: %s\n", source.c_str(), SourceRangeText(device_).c_str());
    }
    if (outcome.error == err::kInvalidParameter) {
        // The factory's answer for a range shorter than the bytes it reads to detect.
        PrintError(source + " is too small to hold a file system");
        return Outcome::kFailed;
    }
    if (outcome.error != err::kSuccess) {
        PrintError("cannot read " + source + ": " + ErrorText(outcome.error));
        return Outcome::kFailed;
    }
    if (deep) {
        // The deep engine takes any source: without a file system it sweeps the whole range.
        deep_ = dynamic_cast<CProfessionalRecovery*>(engine_.get());
        if (deep_ == nullptr) {
            PrintError("deep scans are not available in this build");
            engine_.reset();
            return Outcome::kFailed;
        }
        if (outcome.openError != err::kSuccess) {
            PrintError("cannot open " + source +
                       " for a deep scan: " + ErrorText(outcome.openError));
            deep_ = nullptr;
            engine_.reset();
            return Outcome::kFailed;
        }
        return Outcome::kDone;
    }
    if (outcome.kind == FileSystemKind::kOther || !engine_) {
        ReportUnknownFileSystem(FileSystemKindName(outcome.kind));
        engine_.reset();
        return Outcome::kFailed;
    }
    // The engine is returned even when its open failed; scanning it would only find nothing.
    if (outcome.openError != err::kSuccess) {
        PrintError("cannot open the " + std::string(FileSystemKindName(outcome.kind)) +
                   " file system of " + source + ": " + ErrorText(outcome.openError));
        engine_.reset();
        return Outcome::kFailed;
    }
    return Outcome::kDone;
}

bool ScanSession::Resolve() {
    if (const SourceProblem problem = ResolveSource(sourcePath_, &device_);
        problem != SourceProblem::kNone) {
        PrintError(SourceProblemMessage(sourcePath_, problem));
        return false;
    }
    return true;
}

bool ScanSession::DiskNumberStillNamesSource() const {
    const std::vector<std::string> disks = ListWholeDisks();
    return device_.diskNumber >= 0 && static_cast<size_t>(device_.diskNumber) < disks.size() &&
           disks[static_cast<size_t>(device_.diskNumber)] == device_.diskName;
}

void ScanSession::ReportUnknownFileSystem(const char* kindName) const {
    std::string message =
        sourcePath_ + " holds no FAT, NTFS or ext file system at its start (found: " + kindName +
        ")";
    if (device_.kind == SourceKind::kImageFile) {
        message += "; images of whole disks with a partition table are not yet supported";
    } else if (device_.wholeDisk && !device_.partitionNodes.empty()) {
        message += "; it is a whole disk, use one of its partitions:";
        for (const std::filesystem::path& node : device_.partitionNodes)
            message += " " + node.string();
    }
    PrintError(message);
}

Outcome ScanSession::SettleResume(ResumeChoice choice) {
    if (deep_ == nullptr || !deep_->Resuming())
        return Outcome::kDone;
    const ResumeEntry& entry = deep_->ResumeInfo();
    // A scan that reached its end is registered with nothing left to sweep: continuing it only
    // reopens its logs.
    const bool finished = entry.sweep.extentLength == 0;
    const std::string folder = entry.logFolder;
    if (choice == ResumeChoice::kAsk && CanAskOnTerminal()) {
        const std::string question =
            finished
                ? "A finished deep scan of this source is kept in " + folder + ". Use its results?"
                : "An unfinished deep scan of this source exists (scan log " + folder +
                      "). Continue it?";
        switch (AskYesNo(question)) {
            case Answer::kYes: choice = ResumeChoice::kResume; break;
            case Answer::kNo: choice = ResumeChoice::kDiscard; break;
            case Answer::kInterrupted: return Outcome::kInterrupted;
        }
    }
    if (choice == ResumeChoice::kDiscard) {
        if (const ErrorCode code = deep_->DiscardResume()) {
            PrintError("cannot delete the earlier deep scan's log folder " + folder + ": " +
                       ErrorText(code));
            return Outcome::kFailed;
        }
        if (const ErrorCode code = registry_->SaveRegistry())
            PrintError("cannot save the scan-log registry: " + ErrorText(code));
        PrintError("discarded the earlier deep scan of " + sourcePath_ + "; starting over");
        return Outcome::kDone;
    }
    PrintError(std::string(finished ? "using the finished deep scan in "
                                    : "continuing the unfinished deep scan in ") +
               folder);
    return Outcome::kDone;
}

std::string ScanSession::RegisteredDeepFolder() const {
    const std::string folder = registry_->CurrentLogFolder();
    for (const ResumeEntry& entry : registry_->entries()) {
        if (entry.logFolder == folder)
            return folder;
    }
    return {};
}

Outcome ScanSession::Scan() {
    ErrorCode code = err::kSuccess;
    if (deep_ != nullptr) {
        if (const Outcome settled = SettleResume(resume_); settled != Outcome::kDone)
            return settled;
        // The deep engine starts its log folder itself, or continues the resumed one.
        const bool resuming = deep_->Resuming();
        const uint64_t counterBefore = registry_->folderCounter();
        StoreCallbacks(*engine_, &ScanSession::OnScanProgress, nullptr, this, 100);
        code = engine_->Scan("");
        // The folder is this scan's when it continued the registered one or when the engine
        // kept the number it took; a scan cancelled before its sweep gives the number back.
        if (resuming || registry_->folderCounter() == counterBefore + 1)
            logFolder_ = registry_->CurrentLogFolder();
    } else {
        // A fast scan always writes into a new log folder. Its number is saved at once, so the
        // next command does not take the same number and delete a folder that `scan` kept.
        if (const ErrorCode cleared = registry_->StartNewLogFolder()) {
            PrintError("cannot clear the scan-log folder " + registry_->CurrentLogFolder() + ": " +
                       ErrorText(cleared));
            return Outcome::kFailed;
        }
        logFolder_ = registry_->CurrentLogFolder();
        if (const ErrorCode saved = registry_->SaveRegistry())
            PrintError("cannot save the scan-log registry: " + ErrorText(saved));
        StoreCallbacks(*engine_, &ScanSession::OnScanProgress, nullptr, this, 100);
        code = engine_->Scan("");
    }
    progress_.Clear();
    if (code == RESULT_CANCELLED || Interrupted()) {
        // An interrupted sweep registered where it stands: its logs stay for the next run.
        if (deep_ != nullptr && !logFolder_.empty() && !RegisteredDeepFolder().empty()) {
            KeepLogFolder();
            PrintError("interrupted; the deep scan's log " + logFolder_ +
                       " is kept, and the next run with --deep on this unchanged source "
                       "continues it");
        }
        return Outcome::kInterrupted;
    }
    if (code != err::kSuccess) {
        PrintError("scan of " + sourcePath_ + " failed: " + ErrorText(code));
        return Outcome::kFailed;
    }
    return Outcome::kDone;
}

Outcome ScanSession::Search(const std::string& filter, std::vector<FoundFile>* out) {
    // The callback only shows the search's progress; without it the search finds the same.
    static_cast<void>(engine_->SetFindCallback(&ScanSession::OnSearchPercent, this));
    const ErrorCode code = engine_->FindByType(filter, out);
    progress_.Clear();
    if (code == RESULT_CANCELLED || Interrupted())
        return Outcome::kInterrupted;
    if (code != err::kSuccess) {
        PrintError("search of the scan results failed: " + ErrorText(code));
        return Outcome::kFailed;
    }
    return Outcome::kDone;
}

Outcome ScanSession::ScanAndSearch(const std::string& filter, std::vector<FoundFile>* out) {
    const Outcome scanned = Scan();
    return scanned == Outcome::kDone ? Search(filter, out) : scanned;
}

int ScanSession::OnScanProgress(void* user, int progress, int scale, int secondsLeft,
                                uint64_t /*done*/, uint64_t total, uint64_t found,
                                int /*reserved*/) {
    auto* session = static_cast<ScanSession*>(user);
    if (Interrupted())
        return RESULT_CANCELLED;
    if (session->progress_.enabled()) {
        const int percent = progress * scale / 100;
        std::string text = "Scanning " + std::to_string(percent) + "%";
        if (total != 0)
            text += ", " + std::to_string(found) + " found";
        text += ", " + TimeLeftText(secondsLeft);
        session->progress_.Show(text, percent >= 100);
    }
    return 0;
}

int ScanSession::OnSearchPercent(void* user, int percent, ErrorCode /*code*/) {
    auto* session = static_cast<ScanSession*>(user);
    if (Interrupted())
        return RESULT_CANCELLED;
    session->progress_.Show("Searching " + std::to_string(percent) + "%", percent >= 100);
    return 0;
}

}  // namespace torvane::cli
