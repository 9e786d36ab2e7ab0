// The preview of the file selected in the results list, in the results page's pane.
#include "ui/main_window/main_window.h"

#include "ui/disk_list/disk_sources.h"
#include "ui/preview/media_preview.h"
#include "ui/preview/player_setting.h"
#include "ui/preview/preview_display.h"
#include "ui/preview/preview_process_wnd.h"
#include "ui/preview/preview_wnd.h"
#include "ui/results/results_page.h"
#include "ui/text/language_table.h"
#include "workflow/scan_session.h"

#include <QTextEdit>

namespace torvane::ui {

void CMainWnd::ShowPreview(const FoundFile& file) {
    QTextEdit* pane = results_->PreviewPane();
    if (pane == nullptr || previewRunning_) {
        return;
    }
    // The results page shows its own notice for a folder and never asks for its preview.
    if (file.isFolder != 0) {
        return;
    }
    if (searchedEntry_ == nullptr || searchedEntry_->Engine() == nullptr) {
        return;
    }
    if (media_ == nullptr) {
        media_ = std::make_unique<MediaPreview>(this);
    }
    media_->Forget();
    pane->clear();

    // The record is the list's: a copy lasts through the pop-up whatever the list does.
    const FoundFile record = file;
    const std::filesystem::path dataFolder = searchedEntry_->session->scanLogRoot();
    CPreviewWnd holder;
    int result = CPreviewProcessWnd::kResultCancelled;
    previewRunning_ = true;
    disks_->SetWorkerRunning(true);
    {
        PreviewJob job;
        job.record = &record;
        job.engine = searchedEntry_->Engine();
        job.dataFolder = dataFolder;
        job.staleMediaFile = previewMediaFile_;
        CPreviewProcessWnd popup(std::move(job), &holder);
        if (popup.ShowPopup(this, kPreviewPopupWidth, kPreviewPopupHeight)) {
            result = popup.RunModal();
        }
    }
    disks_->SetWorkerRunning(false);
    previewRunning_ = false;
    // The last player was stopped before the extraction: its surface goes now.
    media_->Stop();
    if (result != CPreviewProcessWnd::kResultDone) {
        return;
    }
    if (holder.kind.media) {
        if (!holder.tempPath.empty()) {
            previewMediaFile_ = holder.tempPath;
            media_->Play(previewMediaFile_, holder.kind.audio, pane,
                         ReadPlayerSetting(LanguageTable::Instance().ConfigFile()));
        }
        return;
    }
    ShowPreviewResult(holder, pane, dataFolder);
}

}  // namespace torvane::ui
