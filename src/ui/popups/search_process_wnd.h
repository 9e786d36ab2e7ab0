// The search pop-up: collects the found files of the wanted types from the scan logs of one
// entry's session, showing the percent. A cancel ends the search at its next progress call with
// the files collected so far; either way it tells the window (searchEnded) and closes with 1.
#pragma once

#include "ui/popups/latest_value.h"
#include "ui/popups/process_popup.h"
#include "ui/popups/session_relay.h"
#include "workflow/found_file_list.h"

#include <memory>
#include <string>

namespace torvane::ui {

struct DiskEntry;

class CSearchProcessWnd : public ProcessPopup {
    Q_OBJECT
  public:
    static constexpr int kWidth = 450;
    static constexpr int kHeight = 220;

    // `entry` (whose session the relay serves) and `found` outlive the pop-up; `found` is
    // filled by the worker and read once searchEnded came.
    CSearchProcessWnd(DiskEntry& entry, std::string filter, workflow::FoundFileList& found,
                      std::shared_ptr<SessionRelay> relay);
    ~CSearchProcessWnd() override;

    // The newest percent of the search, from any thread.
    int LastPercent() const { return latest_.Peek(); }

  signals:
    // On the window's thread, before the pop-up closes.
    void searchEnded();

  protected:
    void Work() override;

  private:
    DiskEntry& entry_;
    std::string filter_;
    workflow::FoundFileList& found_;
    std::shared_ptr<SessionRelay> relay_;
    QString stage_;
    workflow::SessionCallbacks callbacks_;
    std::unique_ptr<RelayScope> attached_;
    LatestValue<int> latest_;
};

}  // namespace torvane::ui
