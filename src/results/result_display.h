// Small texts the result list shows for a record: its icon and its dates.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace torvane {

// Path of the list icon inside the skin resources, "FileIcon/<name>.png"; the "_error" variant
// marks a file whose content did not match its extension. "folder" and "exe" have their own
// icons; otherwise the first category list holding the extension decides (photo, audio, office,
// video, archive), so "rm" gets the music icon.
std::string FileIconFor(std::string_view extension, bool contentOk);

// "year-month-day hh:mm:ss" of a FILETIME, without time-zone conversion and without leading zeros
// in the date ("2014-7-3 09:05:00"). Values past the calendar's range give "".
std::string FormatFileTime(uint64_t fileTime);

}  // namespace torvane
