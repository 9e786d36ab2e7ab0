// The texts shown for each found file: its times and its name made safe for a terminal.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace torvane::cli {

// "2014-07-03T09:05:00" (the file system's own clock, no zone), or nothing for 0 or a value
// past the calendar.
std::optional<std::string> IsoFileTime(uint64_t fileTime);

// FormatFileTime, or "----" for 0.
std::string ListFileTime(uint64_t fileTime);

// A Unix time as this computer's local time with its zone: "2027-01-03 09:58 CET"; "an
// unknown date" for 0.
std::string ScanDateText(int64_t unixSeconds);

// A name from a disk made safe for a terminal: control characters (C0, DEL and C1) become "?",
// invalid UTF-8 becomes U+FFFD.
std::string PrintableText(std::string_view text);

}  // namespace torvane::cli
