// The long steps of the main window: scan, type search, recovery, and the image and help files.
#include "ui/main_window/main_window.h"

#include "disk/path_volume.h"
#include "results/type_selection.h"
#include "ui/disk_list/disk_sources.h"
#include "ui/main_window/help_pages.h"
#include "ui/main_window/main_window_texts.h"
#include "ui/message_box/message_box.h"
#include "ui/popups/recover_process_wnd.h"
#include "ui/popups/scan_process_wnd.h"
#include "ui/popups/search_process_wnd.h"
#include "ui/popups/session_relay.h"
#include "ui/results/results_page.h"
#include "workflow/recovery_folder.h"
#include "workflow/scan_session.h"

#include <QAbstractButton>
#include <QDesktopServices>
#include <QFileDialog>
#include <QUrl>

#include <vector>

namespace torvane::ui {
namespace {

namespace fs = std::filesystem;

// The device or file a user knows the entry by.
QString EntryName(const DiskEntry& entry) {
    if (entry.IsImage() || !entry.record.has_value()) {
        return QString::fromStdString(entry.imagePath);
    }
    const PartitionRecord& record = *entry.record;
    return QString::fromStdString(!record.volumeDevicePath.empty() ? record.volumeDevicePath
                                                                   : record.diskDevicePath);
}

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
        jobs.push_back(std::move(job));
    }
    lastScanned_ = entries.back();

    scanRunning_ = true;
    disks_->SetScanRunning(true);
    disks_->SetWorkerRunning(true);
    bool ended = false;
    int result = CPopUpWnd::kResultCancel;
    const ScanJob* failed = nullptr;
    {
        CScanProcessWnd popup(jobs, relay_);
        // The worker's word that the scan is over, also after a cancel: the files found so far
        // are searched once the pop-up has gone.
        connect(&popup, &CScanProcessWnd::scanEnded, this, [this, &jobs, &ended] {
            TakeScanSessions(jobs);
            ended = true;
        });
        if (popup.ShowPopup(this, CScanProcessWnd::kWidth, CScanProcessWnd::kHeight)) {
            result = popup.RunModal();
        }
        failed = popup.FailedJob();
    }
    TakeScanSessions(jobs);
    disks_->SetWorkerRunning(false);
    scanRunning_ = false;
    disks_->SetScanRunning(false);
    if (result == ProcessPopup::kResultNoEngine && failed != nullptr) {
        ReportOpenFailure(*failed->entry, AccessDenied(failed->open));
        return;
    }
    if (ended) {
        // Searches the first entry, in the order rows were added, that holds an engine: with a
        // whole disk or all images scanned, that entry alone.
        QMetaObject::invokeMethod(this, &CMainWnd::StartSearch, Qt::QueuedConnection);
    }
}

void CMainWnd::TakeScanSessions(std::vector<ScanJob>& jobs) {
    for (ScanJob& job : jobs) {
        if (job.session != nullptr) {
            job.entry->session = std::move(job.session);
        }
    }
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
    workflow::FoundFileList found;
    bool ended = false;
    disks_->SetWorkerRunning(true);
    {
        CSearchProcessWnd popup(*entry, BuildTypeFilter(SelectedTypes()), found, relay_);
        connect(&popup, &CSearchProcessWnd::searchEnded, this, [&ended] { ended = true; });
        if (popup.ShowPopup(this, CSearchProcessWnd::kWidth, CSearchProcessWnd::kHeight)) {
            (void)popup.RunModal();
        }
    }
    disks_->SetWorkerRunning(false);
    if (!ended) {
        return;
    }
    // A cancelled search lists what it collected.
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

fs::path CMainWnd::ChooseRecoveryFolder() {
    const QString chosen = QFileDialog::getExistingDirectory(this, Message("MSG0806"));
    if (chosen.isEmpty()) {
        return {};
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
                return {};
            }
            break;
        }
    }
    workflow::ScanSession& session = *searchedEntry_->session;
    const workflow::RecoveryFolderCheck check = workflow::PrepareRecoveryFolder(
        session.source(), folder, true, session.scanLogRoot(), options_.sysRoot);
    if (check.problem == workflow::RecoveryFolderProblem::kInsideScanLogs) {
        ShowMessage(static_cast<int>(MessageBoxKind::kError), this, Message("MSG0813"));
        return {};
    }
    if (!check.ok()) {
        ShowMessage(static_cast<int>(MessageBoxKind::kError), this,
                    FormatMessage("MSG0814", {folder.string()}));
        return {};
    }
    return folder;
}

void CMainWnd::StartRecovery() {
    if (searchedEntry_ == nullptr || searchedEntry_->Engine() == nullptr) {
        return;
    }
    RecoveryJob job;
    job.folder = ChooseRecoveryFolder();
    if (job.folder.empty()) {
        return;
    }
    job.files = results_->CheckedFiles();
    job.folders = results_->CheckedFolders();
    RunRecovery(std::move(job));
}

void CMainWnd::RecoverOneFile(const FoundFile& file) {
    if (searchedEntry_ == nullptr || searchedEntry_->Engine() == nullptr) {
        return;
    }
    RecoveryJob job;
    job.single = file;
    job.folder = ChooseRecoveryFolder();
    if (job.folder.empty()) {
        return;
    }
    RunRecovery(std::move(job));
}

void CMainWnd::RunRecovery(RecoveryJob job) {
    for (DiskEntry* entry : disks_->EntriesWithEngine()) {
        job.engines.emplace(entry->Key(), disks_->EngineForDrive(entry->Key()));
    }
    disks_->SetWorkerRunning(true);
    {
        CRecoverProcessWnd popup(std::move(job));
        if (popup.ShowPopup(this, popup.Width(), CRecoverProcessWnd::kHeight)) {
            (void)popup.RunModal();
        }
    }
    disks_->SetWorkerRunning(false);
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
