// The program's texts at start-up: the language table from the shipped files and the user's
// config.ini, Qt's own translation for that language, and the texts of the placeholder window.
#pragma once

#include "app/placeholder_window.h"

namespace torvane::app {

// Loads the language table (the user's config.ini is made from the shipped one on first start)
// and installs Qt's translation of the language in use.
void LoadTexts();

// The placeholder window's texts in the language in use: the product name from "Messages", the
// other two lines from "PlaceholderWnd" (English where the language file has none).
PlaceholderTexts PlaceholderWindowTexts();

}  // namespace torvane::app
