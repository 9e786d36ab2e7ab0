// Where a recovered file goes below the user's recovery folder.
//
// Every found file is written to <recovery folder>/<category>/<its name>, the category chosen
// from its extension, and the name made unique so that nothing already there is replaced.
#pragma once

#include <filesystem>
#include <string_view>

#include "engine/found_file.h"

namespace torvane {

// "photo", "audio", "video", "document", "archive" or "others": the first category list that
// holds the name's extension as a substring (so a name without a dot is a photo, and "ra"
// is a photo because of "raf").
std::string_view CategoryFolder(std::string_view name);

// <recoveryFolder>/<CategoryFolder>/<the name made safe as one component>, made unique with
// UniqueTargetPath. Empty when no free name exists.
std::filesystem::path RecoveryTargetPath(const std::filesystem::path& recoveryFolder,
                                         const FoundFile& file);

// The separator count an engine's Recover is given for targets below `recoveryFolder`
// (CountSeparators after one trailing separator is removed).
int RecoveryFolderSeparators(const std::filesystem::path& recoveryFolder);

}  // namespace torvane
