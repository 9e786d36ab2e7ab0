// The recover pop-up: copies the checked files and folders of the results page (or one file)
// below the recovery folder, showing the file being copied, the percent and the counters, and a
// list of every file's outcome: failures in red at the top with the system's text, the others
// below. It stays open after the work with "Finish" and "Open Folder"; a cancel during the work
// is asked first and closes the pop-up with 2 once the copy has stopped.
#pragma once

#include "engine/found_file.h"
#include "engine/recovery_engine.h"
#include "ui/popups/latest_value.h"
#include "ui/popups/process_popup.h"
#include "workflow/file_recovery.h"
#include "workflow/found_file_list.h"

#include <QSize>
#include <QString>

#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <vector>

namespace torvane::ui {

// What to recover, gathered on the window's thread.
struct RecoveryJob {
    // As workflow::RecoveryFolderPath gives it, made by PrepareRecoveryFolder.
    std::filesystem::path folder;
    // Batch: the checked files, into their category folders, then the checked folders, as the
    // trees they were.
    workflow::FoundFileList files;
    std::vector<FoundFile> folders;
    // Single mode: this file only.
    std::optional<FoundFile> single;
    // The engine of each record key (FoundFile::driveLetter) whose entry holds one; a record
    // of another key fails. The engines outlive the pop-up.
    std::map<uint16_t, IFileRecoveryParse*> engines;
};

class CRecoverProcessWnd : public ProcessPopup {
    Q_OBJECT
  public:
    static constexpr int kBatchWidth = 500;
    static constexpr int kSingleWidth = 450;
    static constexpr int kHeight = 250;
    // What "DetailBtn" adds to the window while the list shows.
    static constexpr int kDetailExtraWidth = 150;
    static constexpr int kDetailExtraHeight = 300;

    explicit CRecoverProcessWnd(RecoveryJob job);
    ~CRecoverProcessWnd() override;

    bool SingleMode() const { return job_.single.has_value(); }
    int Width() const { return SingleMode() ? kSingleWidth : kBatchWidth; }

  protected:
    void OnWindowInit() override;
    void Work() override;
    void OnWorkerFinished() override;
    void Notify(const Notification& message) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    struct Shown {
        int percent = 0;
        QString current;
    };
    enum class RowKind { kFailed, kRecovered, kRecoveredWithGaps };

    // Worker side.
    void RecoverPieces(const workflow::FoundFileList& files);
    void RecoverRecords(std::span<const FoundFile> records,
                        const workflow::RecoveryOptions& options);
    void Outcome(const workflow::FileOutcome& outcome);
    void Failed(const QString& path, ErrorCode code);
    void PostCounters();

    // Window's thread.
    void Cancel();
    void ToggleDetails();
    void ShowProgress(const Shown& shown);
    void AddRow(const QString& path, const QString& status, RowKind kind);
    void ShowCounters(size_t processed, size_t failed);

    RecoveryJob job_;
    QSize firstSize_;
    bool closeWhenStopped_ = false;
    // Worker side.
    size_t total_ = 0;
    size_t processed_ = 0;
    size_t failed_ = 0;
    LatestValue<Shown> shown_;
};

}  // namespace torvane::ui
