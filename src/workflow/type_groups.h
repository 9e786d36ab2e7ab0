// The found files grouped by category and type, as the type tree shows them and recovery writes
// them.
#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/found_file.h"

namespace torvane::workflow {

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

}  // namespace torvane::workflow
