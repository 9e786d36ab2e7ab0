// Where a recovered file goes below the user's recovery folder.
//
// Every found file is written to <recovery folder>/<category>/<its name>, the category chosen
// from its extension, and the name made unique so that nothing already there is replaced.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "engine/found_file.h"

namespace torvane {

// "photo", "audio", "video", "document", "archive" or "others": the first category list that
// holds the name's extension as a substring ("ra" is a photo because of "raf"); a name without
// an extension is one of the others.
std::string_view CategoryFolder(std::string_view name);

// A found name as one file name of the target: made safe (SafeComponentName: no "/", NUL, "." or
// "..") and cut at a character boundary to the 255 bytes file systems take, keeping a short
// extension.
std::string TargetFileName(std::string_view foundName);

// <recoveryFolder>/<CategoryFolder>/<TargetFileName>, made unique with UniqueTargetPath. Empty
// when no free name exists.
std::filesystem::path RecoveryTargetPath(const std::filesystem::path& recoveryFolder,
                                         const FoundFile& file);

// The separator count an engine's Recover is given for targets below `recoveryFolder`: its
// CountSeparators, which ignores the last character, so "/out" and "/out/" both give 1, as do
// the targets "/out/photo/a.jpg" and "/out//photo/a.jpg" built from them one level deeper.
int RecoveryFolderSeparators(const std::filesystem::path& recoveryFolder);

}  // namespace torvane
