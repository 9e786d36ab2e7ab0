// Where the program keeps its data, its settings and its shipped files.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "platform/error.h"

namespace torvane {

// Per-user data folder: $XDG_DATA_HOME (when absolute), else ~/.local/share.
std::filesystem::path UserDataHome();
// The program's data folder below it: <data home>/QuillonTorvane.
std::filesystem::path DataFolder();
// The scan-log root: <data folder>/ScanLog. Scan logs, their registry and preview files live here.
std::filesystem::path ScanLogRoot();
// Creates the scan-log root (and its parents) when missing; the folder itself gets mode 0700
// because it holds names and contents of the user's files.
ErrorCode EnsureScanLogRoot(std::filesystem::path* root);

// Per-user configuration folder: $XDG_CONFIG_HOME (when absolute), else ~/.config, plus
// /QuillonTorvane.
std::filesystem::path ConfigFolder();

// Folder of the running executable, with a trailing "/" ("" when it cannot be found).
std::string GetAppDirectory();

// Places where a shipped file (a language file, config.ini) is looked for, best first: next to the
// executable, then <executable's folder>/../share/torvane, then <install prefix>/share/torvane.
std::vector<std::filesystem::path> ShippedFileCandidates(const std::filesystem::path& relative);
// The first existing candidate, or an empty path.
std::filesystem::path FindShippedFile(const std::filesystem::path& relative);

}  // namespace torvane
