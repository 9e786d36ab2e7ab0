#include "ui/preview/preview_wnd.h"

#include <system_error>

#include <filesystem>

namespace torvane::ui {

CPreviewWnd::CPreviewWnd() : buffer(kBufferCapacity, 0) {}

CPreviewWnd::~CPreviewWnd() {
    if (!tempPath.empty() && !kind.media) {
        std::error_code ignored;
        std::filesystem::remove(tempPath, ignored);
    }
}

}  // namespace torvane::ui
