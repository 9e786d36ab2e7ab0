#include "app/shutdown.h"

#include <filesystem>
#include <system_error>

#include "engine/preview_output.h"
#include "platform/folders.h"
#include "platform/player_processes.h"

namespace torvane::app {

void ShutDownShell() {
    StopPlayerProcesses();
    std::error_code ec;
    std::filesystem::remove(ScanLogRoot() / kPreviewMediaFile, ec);
}

}  // namespace torvane::app
