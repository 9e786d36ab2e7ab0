// The texts of one row of the file list, from the found record alone.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/found_file.h"
#include "engine/recovery_engine.h"

namespace torvane::ui {

// Shown in a time column for a file without that time stamp, and in the path column where no
// folder is known.
inline constexpr std::string_view kNoTimeText = "    ----    ";
inline constexpr std::string_view kNoPathText = "-";

// The name on one line: control characters (a newline in a name read from a damaged disk) are
// shown as "?".
std::string SingleLineName(std::string_view name);
// "folder" for a folder; the text after the last "." of the name as written ("JPG", "jpeg"), or
// "file" for a name without ".".
std::string TypeColumnText(const FoundFile& file);
// The date and time of a FILETIME, or kNoTimeText for 0.
std::string TimeColumnText(uint64_t fileTime);
// "/" and the folder path the engine gave ("/DCIM/100CANON/"), or kNoPathText when it knows
// none.
std::string PathColumnText(bool known, std::string_view folderPath);
// The folder path of a found file: none for a carved file, which lies in no folder.
std::string FolderPathText(IFileRecoveryParse* engine, const FoundFile& file);

}  // namespace torvane::ui
