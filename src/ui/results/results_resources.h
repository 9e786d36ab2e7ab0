// The layouts and pictures of the file-type and results pages, a resource file of their own.
#pragma once

namespace torvane::ui {

// Makes them readable. They are registered when the program starts already, in every program
// that uses either page; the pages call this so that it is linked in.
void EnsureResultsResources();

}  // namespace torvane::ui
