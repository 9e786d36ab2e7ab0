// The program's own help, FAQ, about and support pages, shipped beside the language files.
#pragma once

#include <filesystem>
#include <string>

namespace torvane::ui {

// <shipped folder>/help/<page>.html for "help", "faq", "about" or "support": beside the language
// folder in use, else where shipped files are found; empty when the page is not there.
std::filesystem::path HelpPagePath(const std::string& page);

}  // namespace torvane::ui
