// Names of scan logs. Each engine names its log after its kind, the partition start and the
// local time the log was created; the prefixes are how the deep engine finds its parts' logs in
// a log folder again.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/time.h"

namespace torvane {

inline constexpr std::string_view kFastLogPrefix = "Fast_";
inline constexpr std::string_view kProFatLogPrefix = "Pro_Fat_";
inline constexpr std::string_view kProNtfsLogPrefix = "Pro_Ntfs_";
inline constexpr std::string_view kFileTypeLogPrefix = "File_Type_";

// "<prefix><partition start>_<year><month><day><hour><minute>": every number unpadded except the
// minute, which is right-aligned in two characters with a blank ("Fast_63_20153314 7" for 14:07
// on 3 March 2015). Two logs of one kind and partition made in the same minute share a name;
// each scan's own log folder keeps them apart.
std::string FormatLogName(std::string_view prefix, int64_t partitionStart, const SystemTime& time);
// The same at the current local time.
std::string LogNameNow(std::string_view prefix, int64_t partitionStart);

}  // namespace torvane
