// What the program tidies up when it ends: the media players it started and the media preview
// file in the scan-log folder.
#pragma once

namespace torvane::app {

// Stops the players this program started (never a process it did not start) and removes
// the media preview file of the scan-log folder (a missing file is fine).
void ShutDownShell();

}  // namespace torvane::app
