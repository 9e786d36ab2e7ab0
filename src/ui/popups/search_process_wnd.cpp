#include "ui/popups/search_process_wnd.h"

#include "ui/disk_list/disk_entry.h"
#include "ui/kit/control_text.h"
#include "ui/main_window/main_window_texts.h"
#include "ui/popups/stage_text.h"

namespace torvane::ui {

CSearchProcessWnd::CSearchProcessWnd(DiskEntry& entry, std::string filter,
                                     workflow::FoundFileList& found,
                                     std::shared_ptr<SessionRelay> relay)
    : ProcessPopup(QStringLiteral("SearchProcessWnd"), "SearchProcessWnd", "MSG1205"),
      entry_(entry),
      filter_(std::move(filter)),
      found_(found),
      relay_(std::move(relay)),
      stage_(StageText(entry, "MSG1202", "MSG1203", true)) {
    callbacks_.cancelled = [this] { return Gate(); };
    callbacks_.searchProgress = [this](int percent) {
        if (latest_.Offer(percent)) {
            Post([this] { ShowPercent("MSG1204", latest_.Take()); });
        }
    };
    attached_ = std::make_unique<RelayScope>(*relay_, callbacks_);
}

CSearchProcessWnd::~CSearchProcessWnd() {
    StopWorker();
}

void CSearchProcessWnd::Work() {
    if (entry_.session == nullptr) {
        CloseFromWorker(kResultOk);
        return;
    }
    Post([this] {
        SetControlText(FindControl("stage"), stage_);
        ShowPercent("MSG1204", 0);
    });
    // A cancelled search lists what it collected.
    (void)entry_.session->Search(filter_, &found_);
    Post([this] { emit searchEnded(); });
    CloseFromWorker(kResultOk);
}

}  // namespace torvane::ui
