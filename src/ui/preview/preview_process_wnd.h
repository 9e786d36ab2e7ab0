// The preview's progress pop-up: pulls the selected file off the disk on its worker through the
// engine that found it, and turns a document into text there too, so the window never waits.
#pragma once

#include "engine/found_file.h"
#include "engine/recovery_engine.h"
#include "ui/popups/process_popup.h"

#include <QString>

#include <array>
#include <chrono>
#include <filesystem>

namespace torvane::ui {

class CPreviewWnd;

// The controls the pop-up looks up in its layout.
inline constexpr const char* kPreviewLayout = "PreviewProcessWnd";
inline constexpr std::array<const char*, 6> kPreviewProcessControls = {
    "FileName", "stage", "percent", "progress", "closebtn", "cancelbtn"};
inline constexpr int kPreviewPopupWidth = 450;
inline constexpr int kPreviewPopupHeight = 250;

struct PreviewJob {
    const FoundFile* record = nullptr;
    IFileRecoveryParse* engine = nullptr;
    // The scan-log root, where the engine writes the preview files.
    std::filesystem::path dataFolder;
    // The previous preview's media file, deleted once its player is stopped.
    std::filesystem::path staleMediaFile;
    // How long a document's conversion may take.
    std::chrono::milliseconds conversionLimit{6100};
};

class CPreviewProcessWnd : public ProcessPopup {
    Q_OBJECT
  public:
    static constexpr int kResultDone = 1;
    static constexpr int kResultCancelled = 2;

    CPreviewProcessWnd(PreviewJob job, CPreviewWnd* holder);

    // The engine's percent callback: 0 to go on, kCancelled once a cancel was confirmed.
    static int PreviewProgress(void* popup, int percent, ErrorCode errorCode);

  protected:
    void OnWindowInit() override;
    void Work() override;

  private:
    // The worker's body: fills the holder and closes the pop-up with 1, or 2 when cancelled.
    void RunPreviewExtraction();
    int Progress(int percent);

    PreviewJob job_;
    CPreviewWnd* holder_;
};

}  // namespace torvane::ui
