// The preview of the file selected in the results list, in the results page's pane.
#include "ui/main_window/main_window.h"

namespace torvane::ui {

void CMainWnd::ShowPreview(const FoundFile& /*file*/) {}

}  // namespace torvane::ui
