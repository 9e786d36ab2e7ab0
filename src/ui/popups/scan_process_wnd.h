// The scan pop-up: scans each entry in order with a new session (a fast scan into a new log
// folder, a deep scan continuing an earlier one of the source when the user agrees), showing the
// stage, percent, time left and, while the scan counts sectors, the sectors and files found.
//
// A cancel ends the scan at its next progress call; the files found so far stay in the sessions.
// After the last entry, also after a cancel, it tells the window (scanEnded) and closes with 1;
// when no engine could be made for an entry it closes with 3 at once and says nothing more.
#pragma once

#include "ui/popups/latest_value.h"
#include "ui/popups/process_popup.h"
#include "ui/popups/session_relay.h"
#include "workflow/open_result.h"
#include "workflow/scan_session.h"

#include <memory>
#include <vector>

namespace torvane::ui {

struct DiskEntry;

// One entry of a scan: filled on the window's thread, run on the worker, read after.
struct ScanJob {
    DiskEntry* entry = nullptr;
    workflow::SessionOptions options;
    // Set by the worker: the session once its Open succeeded, the Open's result, and whether
    // the entry was reached at all.
    std::unique_ptr<workflow::ScanSession> session;
    workflow::OpenResult open;
    bool ran = false;
};

class CScanProcessWnd : public ProcessPopup {
    Q_OBJECT
  public:
    static constexpr int kWidth = 450;
    static constexpr int kHeight = 250;

    // `jobs` outlive the pop-up; the sessions made take their callbacks through `relay`.
    CScanProcessWnd(std::vector<ScanJob>& jobs, std::shared_ptr<SessionRelay> relay);
    ~CScanProcessWnd() override;

    // The job whose entry made no engine (the pop-up closed with 3), or null.
    const ScanJob* FailedJob() const { return failed_; }

    // The newest progress step of the scan, from any thread.
    workflow::ScanProgress LastStep() const { return latest_.Peek(); }

  signals:
    // The scan is over (also after a cancel): on the window's thread, before the pop-up closes.
    void scanEnded();

  protected:
    void Work() override;

  private:
    void ShowProgress(const workflow::ScanProgress& step);
    workflow::ResumeDecision AskResume();

    std::vector<ScanJob>& jobs_;
    std::shared_ptr<SessionRelay> relay_;
    std::vector<QString> stages_;  // per job, made on the window's thread
    const ScanJob* failed_ = nullptr;
    workflow::SessionCallbacks callbacks_;
    std::unique_ptr<RelayScope> attached_;
    LatestValue<workflow::ScanProgress> latest_;
};

}  // namespace torvane::ui
