#include "app/shutdown.h"

#include <filesystem>
#include <system_error>

#include "platform/folders.h"
#include "platform/player_processes.h"
#include "preview/media_player.h"

namespace torvane::app {

void ShutDownShell() {
    StopPlayerProcesses();
    std::error_code ec;
    std::filesystem::remove(preview::MediaPreviewFile(ScanLogRoot()), ec);
}

}  // namespace torvane::app
