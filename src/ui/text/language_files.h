// Where the language table finds config.ini and the language files.
//
// The shipped config.ini and Languages/ folder lie next to the executable in a build tree and
// under <prefix>/share/torvane when installed. The user's own config.ini, the one a language
// change writes, lives in the user's configuration folder and is made from the shipped one on
// first start.
#pragma once

#include <filesystem>

namespace torvane::ui {

struct LanguageFiles {
    std::filesystem::path configFile;
    std::filesystem::path languageFolder;
};

// The user's config.ini in `userConfigFolder` (copied from `shippedFolder`/config.ini, folders
// made, when it does not exist yet) and the language folder `shippedFolder`/Languages. When the
// copy cannot be made the shipped config.ini is read instead (a language change is then not
// kept).
LanguageFiles PrepareLanguageFiles(const std::filesystem::path& shippedFolder,
                                   const std::filesystem::path& userConfigFolder);

// PrepareLanguageFiles for the first folder (next to the executable, then <prefix>/share/torvane)
// that holds a config.ini, and the user's configuration folder ($XDG_CONFIG_HOME/QuillonTorvane,
// else ~/.config/QuillonTorvane).
LanguageFiles DefaultLanguageFiles();

}  // namespace torvane::ui
