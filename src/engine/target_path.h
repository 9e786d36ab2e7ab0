// Where a recovered file goes below the user's recovery folder.
//
// Every found file is written to <recovery folder>/<category>/<its name>, the category chosen
// from its extension, and the name made unique so that nothing already there is replaced: the
// name is taken by an exclusive create before the file is copied.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "engine/found_file.h"
#include "platform/error.h"
#include "platform/path.h"

namespace torvane {

// "photo", "audio", "video", "document", "archive" or "others": the first category list that
// holds the name's extension as one of its patterns (ExtensionInList); a name without an
// extension is one of the others.
std::string_view CategoryFolder(std::string_view name);

// What a ":" of a found name becomes in its target: "carrier.txt:hidden.png", a stream of
// carrier.txt, is recovered as "carrier.txt_hidden.png".
inline constexpr char kStreamSeparatorInTarget = '_';

// A found name as one file name of the target: made safe (SafeComponentName: no "/", NUL, "." or
// "..", and no ":"), and cut at a character boundary to the 255 bytes file systems take, keeping
// a short extension.
std::string TargetFileName(std::string_view foundName);

// A target name taken for one recovered file or folder.
struct ReservedTarget {
    std::filesystem::path path;  // empty when no free name exists (`code` is err::kFileExists)
    ErrorCode code = err::kSuccess;
    bool linkRefused = false;  // a symbolic link below the recovery folder was refused
};

// `wanted`, or the next free numbered name beside it that `namer` gives, taken with ReserveTarget
// (an empty file, or a folder); a name something else took meanwhile gives way to the next one.
// A failure other than a taken name ends the search with the name it was for.
ReservedTarget ReserveFreeName(TargetNamer& namer, const std::filesystem::path& wanted,
                               bool folder);

// <recoveryFolder>/<CategoryFolder>/<TargetFileName>, its category folder created and its name
// taken with ReserveFreeName.
ReservedTarget ReserveRecoveryTarget(TargetNamer& namer,
                                     const std::filesystem::path& recoveryFolder,
                                     const FoundFile& file);

// The separator count an engine's Recover is given for targets below `recoveryFolder`: its
// CountSeparators, which ignores the last character, so "/out" and "/out/" both give 1, as do
// the targets "/out/photo/a.jpg" and "/out//photo/a.jpg" built from them one level deeper.
int RecoveryFolderSeparators(const std::filesystem::path& recoveryFolder);

}  // namespace torvane
