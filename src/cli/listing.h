// The found files as the results page groups them, and the texts shown for each.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/found_file.h"

namespace torvane::cli {

// The category folders of recovery, in the order the type tree shows them.
inline constexpr std::array<std::string_view, 6> kCategoryOrder = {"photo",    "audio",   "video",
                                                                   "document", "archive", "others"};

struct ListedFile {
    const FoundFile* record = nullptr;  // into the caller's result list
    std::string_view category;          // CategoryFolder of the name
    std::string type;                   // TypeMapKey of the name
};

// Category in kCategoryOrder, then type key ascending, then result order.
std::vector<ListedFile> GroupByType(std::span<const FoundFile> results);

// "2014-07-03T09:05:00" (the file system's own clock, no zone), or nothing for 0 or a value
// past the calendar.
std::optional<std::string> IsoFileTime(uint64_t fileTime);

// FormatFileTime, or "----" for 0.
std::string ListFileTime(uint64_t fileTime);

// A name from a disk made safe for a terminal: control characters (C0, DEL and C1) become "?",
// invalid UTF-8 becomes U+FFFD.
std::string PrintableText(std::string_view text);

}  // namespace torvane::cli
