// Image creation from the disk page: the target file, its checks, the copy and the scan after it.
#include "ui/main_window/main_window.h"

namespace torvane::ui {

void CMainWnd::StartImageCreation() {}

}  // namespace torvane::ui
