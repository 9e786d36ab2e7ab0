// The program's main window: a wizard from the kinds of files wanted and the recovery mode (start
// page) over the disk, partition or image to scan (disk page) and the file types (file-type page)
// to the found files to recover (results page).
//
// The window holds the wizard state and runs the long steps. A scan makes a ScanSession for each
// entry to scan; the first entry with an engine is then searched, and its found files go to the
// results page, from where the checked ones are recovered. Each step runs on a worker thread
// while a modal progress window keeps the window's own thread free; the steps follow each other
// through queued calls, as the private messages of a message loop would.
#pragma once

#include "ui/kit/frameless_window.h"
#include "ui/main_window/main_window_names.h"
#include "workflow/found_file_list.h"

#include <QString>
#include <QStringList>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QAbstractButton;
class QCheckBox;

namespace torvane::ui {

class DeviceWatcher;
class DiskSources;
class FileTypePage;
class MediaPreview;
class ResultsPage;
class SessionRelay;
struct DiskEntry;
struct PageLook;
struct RecoveryJob;
struct ScanJob;

// Makes the layouts and pictures of the window and its pages readable; the window does it too.
void EnsureMainWindowResources();

struct MainWindowOptions {
    // Where disks are enumerated and mounts looked up ("/" but in tests).
    std::filesystem::path sysRoot = "/";
    // The scan logs' root; empty for the user's own.
    std::filesystem::path scanLogRoot;
    // Internal disks too, not only external ones.
    bool showAllDisks = false;
    // Device arrivals and removals; none for the libudev monitor.
    std::function<std::unique_ptr<DeviceWatcher>()> makeWatcher;
    // Image files listed as scan sources from the start.
    QStringList images;
};

class CMainWnd : public FramelessWindow {
    Q_OBJECT
  public:
    explicit CMainWnd(MainWindowOptions options = {});
    ~CMainWnd() override;

    void Notify(const Notification& message) override;

    // The wizard state, for the pages and for tests.
    int CurrentPage() const;
    bool ProfessionalMode() const { return professionalMode_; }
    bool CreateImageMode() const { return createImageMode_; }
    DiskSources* Disks() const { return disks_.get(); }
    ResultsPage* Results() const { return results_.get(); }
    FileTypePage* FileTypes() const { return fileTypes_.get(); }
    // The entry scanned last; cleared when it goes.
    DiskEntry* LastScanned() const { return lastScanned_; }

  protected:
    void keyPressEvent(QKeyEvent* event) override;

  private:
    // Notification handlers.
    void OnWindowInit(const Notification& message);
    void SelectMode(const Notification& message);
    void ShowModeHint(const Notification& message);
    void OnScanClicked(const Notification& message);
    void OnRecoverClicked(const Notification& message);
    void GoBack(const Notification& message);
    void GoForward(const Notification& message);
    void OnLoadImageClicked(const Notification& message);
    void OnCreateImageClicked(const Notification& message);
    void OpenAssistMenu(const Notification& message);
    void OnTabScan(const Notification& message);
    void OnTabFileType(const Notification& message);
    void OnTabRecover(const Notification& message);
    void CategoryChanged(const Notification& message);
    void RecoverAllClicked(const Notification& message);
    void OnDiskSelected(const Notification& message);
    void OnDiskDoubleClicked(const Notification& message);

    // Pages.
    void ShowStartPage();
    void ShowDiskPage();
    void ShowFileTypePage();
    void ShowResultsPage();
    void ApplyPageLook(const PageLook& look);
    void ShowPageTexts(const PageLook& look);
    const PageLook& LookOfPage(int page) const;
    // Selects a tab of "TabStep"; its selectchanged shows its page, or show() when it already is.
    void SelectTab(const char* name, void (CMainWnd::*showPage)());

    void SetStartPageTexts();
    void UpdateRecoverAllBox();
    void UpdateSelectionSummary(uint64_t bytes, size_t count);

    // The steps, each in its progress pop-up.
    void StartScan();
    // Gives the scanned entries the sessions the scan made (again: nothing).
    void TakeScanSessions(std::vector<ScanJob>& jobs);
    void StartSearch();
    void SearchFinished();
    // The checked files and folders of the results page, or one file of its list.
    void StartRecovery();
    void RecoverOneFile(const FoundFile& file);
    // Asks for the recovery folder and checks it (not on a scanned source unless confirmed, not
    // in the scan logs, writable); empty when the user cancelled or a check refused it.
    std::filesystem::path ChooseRecoveryFolder();
    void RunRecovery(RecoveryJob job);
    void LoadImage();

    // Image creation (main_window_image.cpp).
    void StartImageCreation();

    // The preview of the file selected in the results list (main_window_preview.cpp).
    void ShowPreview(const FoundFile& file);

  public:
    // The player of the last media preview, for tests.
    MediaPreview* Media() const { return media_.get(); }

  private:
    void ReapplyTexts();
    void OpenHelpPage(const QString& page);
    // Forgets the search results before the engine they read through goes.
    void DropResults();
    void OnEntryDestroyed(DiskEntry* entry);
    // The texts of a scan that made no engine: the device and the reason.
    void ReportOpenFailure(const DiskEntry& entry, bool accessDenied);

    MainWindowOptions options_;
    bool initialised_ = false;
    bool professionalMode_ = true;
    bool createImageMode_ = false;
    bool scanRunning_ = false;
    bool scanFromTypePage_ = false;
    bool showAllDisks_ = false;
    DiskEntry* lastScanned_ = nullptr;
    // The mode hint on show, for a language change.
    const char* hintKey_ = nullptr;

    // Declared before the results, which read through the entries' engines, so that they are
    // destroyed after them.
    std::unique_ptr<DiskSources> disks_;
    std::unique_ptr<FileTypePage> fileTypes_;
    std::unique_ptr<ResultsPage> results_;
    workflow::FoundFileList searchResults_;
    DiskEntry* searchedEntry_ = nullptr;
    // Where the sessions' callbacks report while a step runs.
    std::shared_ptr<SessionRelay> relay_;

    // State of image creation (main_window_image.cpp).

    // State of the preview (main_window_preview.cpp).
    // The player of the last audio or video preview.
    std::unique_ptr<MediaPreview> media_;
    // The media file of the last preview: the next preview deletes it once its player is gone.
    std::filesystem::path previewMediaFile_;
    bool previewRunning_ = false;
};

}  // namespace torvane::ui
