// The two messages a start can end with.
#pragma once

namespace torvane::app {

// "Quillon Torvane is running." in the program's Information box: another instance holds the
// lock but shows no window yet.
void ShowAlreadyRunning();
// The picture readers are missing. A plain system box: the skin's own pictures need those
// readers, so the program's message box could not draw itself.
void ShowPictureReadersMissing();

}  // namespace torvane::app
