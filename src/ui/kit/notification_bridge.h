#pragma once

#include "ui/kit/notification.h"

#include <functional>

namespace torvane::ui {

using NotifySink = std::function<void(const Notification&)>;

// Turns the signals of root and every control below it into notifications for sink:
//   buttons            "click"; checkable ones also "selectchanged" (wParam 1 checked, 0 not)
//   ButtonEx           "onhot", "offhot" (wParam, lParam: mouse x, y)
//   lists and trees    "itemselect", "itemclick", "list_item_dbclick" (wParam column),
//                      "itemexpand" (wParam 1 expanded), "headerclick" (wParam section),
//                      "checkboxselectchanged" from a FileTree and "list_check_click" from other
//                      lists (wParam the check state, lParam the column)
//   Pagination         "updatepage" (wParam the page)
// Controls connected before are skipped.
void ConnectNotifications(QWidget* root, const NotifySink& sink);

}  // namespace torvane::ui
