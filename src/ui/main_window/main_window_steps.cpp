// The long steps of the main window: scan, type search, recovery, and the image and help files.
#include "ui/main_window/main_window.h"

#include "disk/path_volume.h"
#include "results/type_selection.h"
#include "ui/disk_list/disk_sources.h"
#include "ui/main_window/help_pages.h"
#include "ui/main_window/main_window_texts.h"
#include "ui/main_window/progress_relay.h"
#include "ui/main_window/worker_progress.h"
#include "ui/message_box/message_box.h"
#include "ui/results/results_page.h"
#include "ui/text/language_table.h"
#include "workflow/file_recovery.h"
#include "workflow/recovery_folder.h"
#include "workflow/scan_session.h"

#include <QAbstractButton>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QUrl>

#include <atomic>
#include <vector>

namespace torvane::ui {
namespace {

namespace fs = std::filesystem;

QString SectionText(const char* section, const char* key) {
    TextSection& texts = LanguageTable::Instance().GetSection(section);
    return QString::fromStdString(LanguageTable::LookUp(texts, key));
}

// The device or file a user knows the entry by.
QString EntryName(const DiskEntry& entry) {
    if (entry.IsImage() || !entry.record.has_value()) {
        return QString::fromStdString(entry.imagePath);
    }
    const PartitionRecord& record = *entry.record;
    return QString::fromStdString(!record.volumeDevicePath.empty() ? record.volumeDevicePath
                                                                   : record.diskDevicePath);
}

// "Scanning partition 2 ..." or "Scanning image file disk.img": the stage text of a step.
QString StageText(const DiskEntry& entry, const char* partitionKey, const char* imageKey,
                  bool imageKeyIsFormat) {
    if (entry.IsImage()) {
        const std::string name =
            QFileInfo(QString::fromStdString(entry.imagePath)).fileName().toStdString();
        return imageKeyIsFormat
                   ? FormatMessage(imageKey, {name})
                   : Message(imageKey) + QLatin1Char(' ') + QString::fromStdString(name);
    }
    return FormatMessage(partitionKey, {static_cast<int64_t>(entry.Key())});
}

workflow::SessionCallbacks CallbacksFor(const std::shared_ptr<ProgressRelay>& relay) {
    workflow::SessionCallbacks callbacks;
    callbacks.cancelled = [relay] { return relay->Cancelled(); };
    callbacks.scanProgress = [relay](const workflow::ScanProgress& step) {
        relay->Percent(step.percent);
    };
    callbacks.searchProgress = [relay](int percent) { relay->Percent(percent); };
    // Asked on the window's thread while the scan waits: OK continues the earlier scan.
    callbacks.decideResume = [relay](const workflow::EarlierScan& /*earlier*/) {
        const int answer = ShowMessage(static_cast<int>(MessageBoxKind::kQuestion),
                                       relay->progress.load(), relay->resumeQuestion);
        return answer == 1 ? workflow::ResumeDecision::kContinue
                           : workflow::ResumeDecision::kStartOver;
    };
    return callbacks;
}

// Points the relay at a step's progress window while the step runs.
class RelayScope {
  public:
    RelayScope(ProgressRelay& relay, WorkerProgress& progress) : relay_(relay) {
        relay_.progress.store(&progress);
    }
    ~RelayScope() { relay_.progress.store(nullptr); }
    RelayScope(const RelayScope&) = delete;
    RelayScope& operator=(const RelayScope&) = delete;

  private:
    ProgressRelay& relay_;
};

// One entry of a scan: prepared on the window's thread, run on the worker, handed back after.
struct ScanJob {
    DiskEntry* entry = nullptr;
    workflow::SessionOptions options;
    QString stage;
    std::unique_ptr<workflow::ScanSession> session;
    workflow::OpenResult open;
    bool ran = false;
};

bool AccessDenied(const workflow::OpenResult& open) {
    return open.code == err::kAccessDenied || open.sourceProblem == SourceProblem::kNotReadable;
}

}  // namespace

void CMainWnd::DropResults() {
    if (results_ != nullptr) {
        results_->Clear();
    }
    searchResults_ = workflow::FoundFileList();
    searchedEntry_ = nullptr;
}

void CMainWnd::StartScan() {
    if (!disks_->PartitionChosen() || !disks_->HasSelectedRow()) {
        ShowMessage(static_cast<int>(MessageBoxKind::kInformation), this, Message("MSG0505"));
        return;
    }
    const std::vector<DiskEntry*> entries = disks_->EntriesToScan();
    if (entries.empty()) {
        ShowMessage(static_cast<int>(MessageBoxKind::kInformation), this, Message("MSG0505"));
        return;
    }
    scanFromTypePage_ = CurrentPage() == kFileTypePage;

    // The found files read through the engines about to be replaced.
    DropResults();
    // A new scan replaces the last scan's engine (a fast scan's log folder goes with its
    // session, a deep scan's stays for the next deep scan of the same source) and the engine of
    // every entry it scans; every other entry keeps its engine until its row goes.
    if (lastScanned_ != nullptr) {
        lastScanned_->session.reset();
    }
    std::vector<ScanJob> jobs;
    for (DiskEntry* entry : entries) {
        entry->session.reset();
        ScanJob job;
        job.entry = entry;
        job.options.source = entry->Source();
        job.options.deep = professionalMode_;
        job.options.scanLogRoot = options_.scanLogRoot;
        job.options.sourceNumber = entry->Key();
        job.stage = StageText(*entry, "MSG0702", "MSG0703", false);
        jobs.push_back(std::move(job));
    }
    lastScanned_ = entries.back();

    scanRunning_ = true;
    disks_->SetScanRunning(true);
    disks_->SetWorkerRunning(true);
    relay_->resumeQuestion = Message("MSG1206");
    {
        WorkerProgress progress(this, SectionText("ScanWnd", "title"));
        const RelayScope scope(*relay_, progress);
        const std::shared_ptr<ProgressRelay> relay = relay_;
        progress.Run([&jobs, &progress, relay] {
            for (ScanJob& job : jobs) {
                if (progress.Cancelled()) {
                    break;
                }
                progress.ReportText(job.stage);
                progress.ReportPercent(0);
                job.ran = true;
                job.session = std::make_unique<workflow::ScanSession>(CallbacksFor(relay));
                job.open = job.session->Open(job.options);
                if (!job.open.ok()) {
                    job.session.reset();
                    continue;
                }
                if (job.options.deep) {
                    job.session->KeepLogFolder();
                }
                // A failed or cancelled scan keeps what it found so far: the search shows it.
                (void)job.session->Scan();
            }
        });
    }
    const DiskEntry* failed = nullptr;
    bool accessDenied = false;
    for (ScanJob& job : jobs) {
        if (job.ran && job.session == nullptr && failed == nullptr) {
            failed = job.entry;
            accessDenied = AccessDenied(job.open);
        }
        job.entry->session = std::move(job.session);
    }
    disks_->SetWorkerRunning(false);
    if (failed != nullptr) {
        ReportOpenFailure(*failed, accessDenied);
    }
    scanRunning_ = false;
    disks_->SetScanRunning(false);
    // Searches the first entry, in the order rows were added, that holds an engine: with a
    // whole disk or all images scanned, that entry alone.
    QMetaObject::invokeMethod(this, &CMainWnd::StartSearch, Qt::QueuedConnection);
}

void CMainWnd::ReportOpenFailure(const DiskEntry& entry, bool accessDenied) {
    if (accessDenied && !entry.IsImage()) {
        ShowMessage(static_cast<int>(MessageBoxKind::kWarning), this,
                    FormatMessage("MSG0506", {EntryName(entry).toStdString()}));
        return;
    }
    ShowMessage(static_cast<int>(MessageBoxKind::kWarning), this, Message("MSG0504"));
}

void CMainWnd::StartSearch() {
    DiskEntry* entry = disks_->FirstEntryWithEngine();
    if (entry == nullptr) {
        return;
    }
    DropResults();
    UpdateSelectionSummary(0, 0);
    if (!disks_->HasSelectedRow()) {
        disks_->SelectEntry(entry);
    }
    const std::string filter = BuildTypeFilter(SelectedTypes());
    workflow::ScanSession& session = *entry->session;
    workflow::FoundFileList found;
    disks_->SetWorkerRunning(true);
    {
        WorkerProgress progress(this, SectionText("SearchProcessWnd", "title"));
        progress.setLabelText(StageText(*entry, "MSG1202", "MSG1203", true));
        const RelayScope scope(*relay_, progress);
        // A cancelled search lists what it collected.
        progress.Run([&session, &filter, &found] { (void)session.Search(filter, &found); });
    }
    disks_->SetWorkerRunning(false);
    searchResults_ = std::move(found);
    searchedEntry_ = entry;
    QMetaObject::invokeMethod(this, &CMainWnd::SearchFinished, Qt::QueuedConnection);
}

void CMainWnd::SearchFinished() {
    if (searchedEntry_ == nullptr || searchedEntry_->Engine() == nullptr) {
        return;
    }
    results_->ShowResults(&searchResults_, searchedEntry_->Engine());
    if (auto* tab = FindControl<QAbstractButton>("TabRecover")) {
        tab->setEnabled(true);
    }
    SelectTab("TabRecover", &CMainWnd::ShowResultsPage);
}

void CMainWnd::StartRecovery() {
    if (searchedEntry_ == nullptr || searchedEntry_->Engine() == nullptr) {
        return;
    }
    const QString chosen = QFileDialog::getExistingDirectory(this, Message("MSG0806"));
    if (chosen.isEmpty()) {
        return;
    }
    const fs::path folder =
        workflow::RecoveryFolderPath(fs::absolute(fs::path(chosen.toStdString())));
    // Linux has no drive letters: a folder is on a source when its writes reach the device.
    for (DiskEntry* entry : disks_->EntriesWithEngine()) {
        const SourceDevice& source = entry->session->source();
        if (source.kind == SourceKind::kBlockDevice &&
            PathWritesReachDevice(options_.sysRoot, folder, source.device)) {
            if (ShowMessage(static_cast<int>(MessageBoxKind::kConfirm), this, Message("MSG0805")) !=
                1) {
                return;
            }
            break;
        }
    }
    workflow::ScanSession& session = *searchedEntry_->session;
    const workflow::RecoveryFolderCheck check = workflow::PrepareRecoveryFolder(
        session.source(), folder, true, session.scanLogRoot(), options_.sysRoot);
    if (check.problem == workflow::RecoveryFolderProblem::kInsideScanLogs) {
        ShowMessage(static_cast<int>(MessageBoxKind::kError), this, Message("MSG0813"));
        return;
    }
    if (!check.ok()) {
        ShowMessage(static_cast<int>(MessageBoxKind::kError), this,
                    FormatMessage("MSG0814", {folder.string()}));
        return;
    }

    const workflow::FoundFileList files = results_->CheckedFiles();
    const std::vector<FoundFile> folders = results_->CheckedFolders();
    std::vector<const FoundFile*> folderItems;
    for (const FoundFile& item : folders) {
        folderItems.push_back(&item);
    }
    const size_t total = files.size() + folderItems.size();
    IFileRecoveryParse& engine = *searchedEntry_->Engine();
    std::atomic<size_t> recovered = 0;
    std::atomic<size_t> failed = 0;
    disks_->SetWorkerRunning(true);
    {
        WorkerProgress progress(this, SectionText("RecoverProcessWnd", "title"));
        // Filled on the worker, so the language table is read here once.
        const std::string countsFormat = Message("MSG1102").toStdString();
        const auto counts = [&] {
            const auto done = static_cast<int64_t>(recovered + failed);
            return QString::fromStdString(FormatText(
                countsFormat,
                {done, static_cast<int64_t>(total), static_cast<int64_t>(recovered.load()),
                 static_cast<int64_t>(failed.load())}));
        };
        progress.setLabelText(counts());
        size_t offset = 0;
        workflow::RecoveryCallbacks callbacks;
        callbacks.cancelled = [&progress] { return progress.Cancelled(); };
        callbacks.progress = [&](const workflow::FileProgress& current) {
            const size_t index = offset + current.index;
            progress.ReportPercent(static_cast<int>(
                (index * 100 + static_cast<size_t>(current.percent)) / std::max<size_t>(total, 1)));
        };
        callbacks.outcome = [&](const workflow::FileOutcome& outcome) {
            if (outcome.result == workflow::FileResult::kRecovered) {
                ++recovered;
            } else if (outcome.result != workflow::FileResult::kCancelled) {
                ++failed;
            }
            progress.ReportText(counts());
        };
        progress.Run([&] {
            const workflow::RecoverySummary first =
                workflow::RecoverFiles(engine, files, folder, callbacks);
            if (first.cancelled) {
                return;
            }
            offset = files.size();
            // A checked folder comes back as the tree it was, at its own path below the chosen
            // folder; in a category folder its children would be looked for one level too deep.
            (void)workflow::RecoverFiles(engine, folderItems, folder, callbacks,
                                         {.keepPaths = true});
        });
    }
    disks_->SetWorkerRunning(false);
    const auto done = static_cast<int64_t>(recovered + failed);
    ShowMessage(
        static_cast<int>(failed == 0 ? MessageBoxKind::kInformation : MessageBoxKind::kWarning),
        this,
        FormatMessage("MSG1102",
                      {done, static_cast<int64_t>(total), static_cast<int64_t>(recovered.load()),
                       static_cast<int64_t>(failed.load())}));
}

void CMainWnd::LoadImage() {
    const QString path = QFileDialog::getOpenFileName(
        this, QString(), QString(), QStringLiteral("Image Files (*.img);;All Files (*)"));
    if (!path.isEmpty()) {
        disks_->AddImageFile(path);
    }
}

void CMainWnd::OpenHelpPage(const QString& page) {
    const fs::path file = HelpPagePath(page.toStdString());
    if (!file.empty()) {
        QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(file.string())));
    }
}

}  // namespace torvane::ui
