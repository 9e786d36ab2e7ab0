// The two messages a start can end with.
#pragma once

namespace torvane::app {

// "Quillon Torvane is running.": another instance holds the lock but shows no window yet.
void ShowAlreadyRunning();
// The picture readers are missing. A plain system box: the skin itself needs those readers.
void ShowPictureReadersMissing();

}  // namespace torvane::app
