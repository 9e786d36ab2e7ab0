#include "app/shutdown.h"

#include <filesystem>
#include <system_error>

#include "platform/folders.h"
#include "platform/player_processes.h"

namespace torvane::app {

void ShutDownShell() {
    StopPlayerProcesses();
    std::error_code ec;
    std::filesystem::remove(ScanLogRoot() / "tmp.avi", ec);
}

}  // namespace torvane::app
