// The program's texts at start-up: the language table from the shipped files and the user's
// config.ini, and Qt's own translation for that language.
#pragma once

namespace torvane::app {

// Loads the language table (the user's config.ini is made from the shipped one on first start)
// and installs Qt's translation of the language in use.
void LoadTexts();

}  // namespace torvane::app
