// The "Used" marker in the program's data folder: an empty file made with the first scan, so
// that the program can tell a first run from later ones.
#pragma once

namespace torvane {

// True when <data folder>/Used exists.
bool HasUsedMarker();
// Creates the data folder when missing and the marker as a new empty file; an existing marker
// is left as it is and a failure is ignored (the marker only changes what a first run shows).
void CreateUsedMarker();

}  // namespace torvane
