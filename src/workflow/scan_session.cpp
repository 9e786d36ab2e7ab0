#include "workflow/scan_session.h"

#include <utility>

#include "deep/engine_factory.h"
#include "deep/professional_recovery.h"
#include "engine/recovery_target.h"
#include "platform/file_handle.h"
#include "platform/folders.h"
#include "workflow/source_engine.h"

namespace torvane::workflow {

ScanSession::ScanSession(SessionCallbacks callbacks) : callbacks_(std::move(callbacks)) {}

bool ScanSession::Cancelled() const {
    return callbacks_.cancelled && callbacks_.cancelled();
}

void ScanSession::Tell(const Notice& notice) const {
    if (callbacks_.notice)
        callbacks_.notice(notice);
}

void ScanSession::SaveRegistry() {
    if (const ErrorCode code = registry_->SaveRegistry()) {
        Notice notice;
        notice.kind = NoticeKind::kRegistryNotSaved;
        notice.code = code;
        Tell(notice);
    }
}

bool ScanSession::InRegistryTurn(const std::function<bool()>& cancelled,
                                 const std::function<void()>& work) {
    ScanLogLock::RegistryTurn turn = lock_.TakeRegistryTurn(cancelled);
    if (!turn.taken())
        return false;
    if (registry_ && turn.othersWorkedSince())
        registry_->Reload();
    work();
    // The next session to take its turn reads the registry file, not this session's copy.
    if (registry_ && turn.shared())
        SaveRegistry();
    return true;
}

void ScanSession::Close() {
    const auto closeEngine = [this] {
        deep_ = nullptr;
        engine_.reset();  // closes the log files before their folder goes
        if (registry_ && !logFolder_.empty() && !keepLog_) {
            // A missing folder only loses its entry; any other failure leaves the folder for
            // the registry's next lookup or StartNewLogFolder to clear.
            (void)registry_->DeleteLogFolder(logFolder_);
            // The entry of a deep scan leaves the registry file too, so that it never names a
            // folder that is gone.
            if (options_.deep)
                SaveRegistry();
        }
    };
    if (!lock_.held() || !InRegistryTurn(nullptr, closeEngine))
        closeEngine();
    logFolder_.clear();
    map_ = ImageMap{};
    registry_.reset();
    lock_.Release();
}

OpenResult ScanSession::Open(const SessionOptions& options) {
    options_ = options;
    if (OpenResult resolved = ResolveSessionSource(options_.source, &device_); !resolved.ok())
        return resolved;
    if (OpenResult mapped = AttachImageMap(options_.source, device_, options_.map, &map_);
        !mapped.ok())
        return mapped;

    ErrorCode code = err::kSuccess;
    if (options_.scanLogRoot.empty()) {
        code = EnsureScanLogRoot(&root_);
        if (code != err::kSuccess)
            root_ = ScanLogRoot();
    } else {
        root_ = options_.scanLogRoot;
        code = CreateFolderTree(root_);
    }
    if (code != err::kSuccess) {
        OpenResult result;
        result.problem = OpenProblem::kScanLogRoot;
        result.code = code;
        result.path = root_;
        return result;
    }

    const auto waiting = [this] {
        Notice notice;
        notice.kind = NoticeKind::kWaitingForLock;
        notice.path = root_ / kScanLogLockName;
        Tell(notice);
    };
    const LockStatus locked = lock_.Acquire(root_, callbacks_.cancelled, waiting, &code);
    if (locked != LockStatus::kHeld) {
        OpenResult result;
        result.problem = locked == LockStatus::kCancelled    ? OpenProblem::kCancelled
                         : locked == LockStatus::kCannotOpen ? OpenProblem::kLockFileOpen
                                                             : OpenProblem::kLockFailed;
        result.code = code;
        result.path = lock_.path();
        return result;
    }
    OpenResult result;
    const bool worked = InRegistryTurn(callbacks_.cancelled, [&] {
        registry_.emplace(root_);
        EngineRequest request;
        request.registry = &*registry_;
        request.professional = options_.deep;
        SourceEngine made;
        result = MakeSourceEngine(options_.source, request, options_.sourceNumber, &device_, &made);
        engine_ = std::move(made.engine);
        deep_ = made.deep;
    });
    if (!worked) {
        result.problem = OpenProblem::kCancelled;
        result.path = lock_.path();
    }
    return result;
}

ScanResult ScanSession::SettleResume() {
    if (deep_ == nullptr || !deep_->Resuming())
        return {};
    const ResumeEntry& entry = deep_->ResumeInfo();
    EarlierScan earlier;
    // A scan that reached its end is registered with nothing left to sweep.
    earlier.finished = entry.sweep.extentLength == 0;
    earlier.logFolder = entry.logFolder;
    const ResumeDecision decision =
        callbacks_.decideResume ? callbacks_.decideResume(earlier) : ResumeDecision::kContinue;
    ScanResult result;
    Notice notice;
    notice.folder = earlier.logFolder;
    notice.finished = earlier.finished;
    switch (decision) {
        case ResumeDecision::kCancel: result.problem = ScanProblem::kCancelled; return result;
        case ResumeDecision::kStartOver:
            if (const ErrorCode code = deep_->DiscardResume()) {
                result.problem = ScanProblem::kDiscardFailed;
                result.code = code;
                result.folder = earlier.logFolder;
                return result;
            }
            SaveRegistry();
            notice.kind = NoticeKind::kEarlierScanDiscarded;
            break;
        case ResumeDecision::kContinue: notice.kind = NoticeKind::kEarlierScanContinued; break;
    }
    Tell(notice);
    return result;
}

ErrorCode ScanSession::ScanFast() {
    // Its number is saved at once, so that the next session does not take the same number and
    // delete a folder that an earlier session kept.
    // Logs opened over a leftover folder of the new number would continue its logs.
    if (const ErrorCode code = registry_->StartNewLogFolder())
        return code;
    logFolder_ = registry_->CurrentLogFolder();
    SaveRegistry();
    StoreCallbacks(*engine_, &ScanSession::OnScanProgress, nullptr, this, 100);
    const std::optional<uint64_t> before = SourceBytes();
    const ErrorCode code = engine_->Scan("");
    // Reads past the end of a source that shrank fail like bad sectors and are skipped: the scan
    // would look complete with part of the files. (The deep engine checks as it sweeps.)
    if (code == err::kSuccess && before && SourceBytes() != before)
        return err::kMediaChanged;
    return code;
}

std::optional<uint64_t> ScanSession::SourceBytes() const {
    // A partition or range of a whole-disk image is read from the image file: its length is what
    // changes when the image is cut or replaced.
    const bool imageRange = device_.kind == SourceKind::kImageFile && device_.imageRange;
    const std::filesystem::path path =
        imageRange ? device_.imagePath : std::filesystem::path(options_.source);
    FileHandle file;
    uint64_t bytes = 0;
    if ((!imageRange && IsDiskSourceSpec(options_.source)) ||
        FileHandle::OpenReadOnly(path, &file) != err::kSuccess ||
        file.Size(&bytes) != err::kSuccess)
        return std::nullopt;
    return bytes;
}

ErrorCode ScanSession::ScanDeep() {
    // The deep engine starts its log folder itself, or continues the resumed one.
    const bool resuming = deep_->Resuming();
    const uint64_t counterBefore = registry_->folderCounter();
    StoreCallbacks(*engine_, &ScanSession::OnScanProgress, nullptr, this, 100);
    const ErrorCode code = engine_->Scan("");
    if (const ErrorCode fast = deep_->FastPhaseError())
        Tell(Notice{NoticeKind::kFastPhaseFailed, fast, {}, {}, false});
    // The folder is this scan's when it continued the registered one or when the engine kept
    // the number it took; a scan cancelled before its sweep gives the number back.
    if (resuming || registry_->folderCounter() == counterBefore + 1)
        logFolder_ = registry_->CurrentLogFolder();
    return code;
}

bool ScanSession::CurrentFolderRegistered() const {
    const std::string folder = registry_->CurrentLogFolder();
    for (const ResumeEntry& entry : registry_->entries()) {
        if (entry.logFolder == folder)
            return true;
    }
    return false;
}

ScanResult ScanSession::Scan() {
    ScanResult result;
    result.problem = ScanProblem::kCancelled;
    InRegistryTurn(callbacks_.cancelled, [&] { result = ScanInTurn(); });
    return result;
}

ScanResult ScanSession::ScanInTurn() {
    ScanResult result;
    if (deep_ != nullptr) {
        result = SettleResume();
        if (!result.ok())
            return result;
    }
    const ErrorCode code = deep_ != nullptr ? ScanDeep() : ScanFast();
    if (code == err::kSuccess && !Cancelled())
        return result;
    if (code == RESULT_CANCELLED || Cancelled()) {
        result.problem = ScanProblem::kCancelled;
    } else {
        result.problem = ScanProblem::kScanFailed;
        result.code = code;
    }
    // An interrupted or failed sweep registered where it stood (its last checkpoint): its logs
    // hold what was found up to there and stay for the next run.
    if (deep_ != nullptr && !logFolder_.empty() && CurrentFolderRegistered()) {
        KeepLogFolder();
        result.logKept = true;
    }
    return result;
}

ErrorCode ScanSession::Search(std::string_view filter, FoundFileList* out) {
    *out = FoundFileList();
    // Every engine the factory makes keeps its finds in scan logs, or finds nothing.
    IFoundRefSearch* search = FoundRefSearchOf(engine_.get());
    if (search == nullptr)
        return err::kNotSupported;
    // The callback only shows the search's progress; without it the search finds the same.
    (void)engine_->SetFindCallback(&ScanSession::OnSearchPercent, this);
    FoundRefs refs;
    const ErrorCode code = search->FindRefsByType(filter, &refs);
    *out = FoundFileList(*search, std::move(refs));
    if (code == RESULT_CANCELLED || Cancelled())
        return RESULT_CANCELLED;
    return code;
}

ErrorCode ScanSession::Search(std::string_view filter, std::vector<FoundFile>* out) {
    out->clear();
    FoundFileList found;
    const ErrorCode code = Search(filter, &found);
    const ErrorCode read = found.ReadAll(out);
    return code != err::kSuccess ? code : read;
}

int ScanSession::OnScanProgress(void* user, int progress, int scale, int secondsLeft, uint64_t done,
                                uint64_t total, uint64_t found, int /*reserved*/) {
    const auto* session = static_cast<const ScanSession*>(user);
    if (session->Cancelled())
        return RESULT_CANCELLED;
    if (session->callbacks_.scanProgress) {
        ScanProgress step;
        step.percent = progress * scale / 100;
        step.secondsLeft = secondsLeft;
        step.counting = total != 0;
        step.done = done;
        step.total = total;
        step.found = found;
        session->callbacks_.scanProgress(step);
    }
    return 0;
}

int ScanSession::OnSearchPercent(void* user, int percent, ErrorCode /*code*/) {
    const auto* session = static_cast<const ScanSession*>(user);
    if (session->Cancelled())
        return RESULT_CANCELLED;
    if (session->callbacks_.searchProgress)
        session->callbacks_.searchProgress(percent);
    return 0;
}

}  // namespace torvane::workflow
