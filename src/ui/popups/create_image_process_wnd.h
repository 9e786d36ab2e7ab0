// The pop-up that copies a partition or a whole disk, sector by sector, into an image file.
//
// The copy runs on the pop-up's worker through the workflow layer's image job, so the window and
// the command line treat its end alike: a cancelled image is deleted, a read error keeps the part
// copied before it. The modal result is 1 (complete), 2 (cancelled) or 3 (failed); Outcome() then
// tells the details.
#pragma once

#include "ui/popups/process_popup.h"
#include "workflow/image_job.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>

namespace torvane::ui {

// The layout, its language section and the controls the pop-up looks up in it.
inline constexpr const char* kCreateImageLayout = "CreateImageProcessWnd";
inline constexpr const char* kCreateImageSection = "CreateImageWnd";
inline constexpr std::array<const char*, 7> kCreateImageControls = {
    "stage", "percent", "time", "sectors", "progress", "closebtn", "cancelbtn"};

// Sectors of a disk reached through its device node (or a file standing in for one).
struct ImageCopySource {
    std::filesystem::path device;
    uint64_t firstSector = 0;
    // 0: the disk from firstSector to its end.
    uint64_t sectorCount = 0;
};

class CCreateImageProcessWnd : public ProcessPopup {
    Q_OBJECT
  public:
    static constexpr int kResultComplete = 1;
    static constexpr int kResultCancelled = 2;
    static constexpr int kResultFailed = 3;
    static constexpr int kWidth = 450;
    static constexpr int kHeight = 250;

    // `targetExisted`: a file stood at the target before (the user agreed to replace it).
    CCreateImageProcessWnd(ImageCopySource source, std::filesystem::path target,
                           bool targetExisted);

    // How the copy ended; read once the modal loop has ended.
    const workflow::ImageCopyOutcome& Outcome() const { return outcome_; }

  protected:
    void Work() override;

  private:
    // Worker side: hands the counters to the controls, at most every few tens of milliseconds
    // and always for the last piece, so that a fast copy does not flood the window's queue.
    void ShowProgress(int percent, uint64_t done, uint64_t total, int32_t secondsLeft);
    void SetTexts(int percent, uint64_t done, uint64_t total, int32_t secondsLeft);

    ImageCopySource source_;
    std::filesystem::path target_;
    bool targetExisted_;
    workflow::ImageCopyOutcome outcome_;
    std::chrono::steady_clock::time_point lastShown_{};
};

}  // namespace torvane::ui
