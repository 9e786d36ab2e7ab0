// Any bytes read as relation text or directory-info entries give a map and a list without
// crashing, and what the map writes reads back as the same map.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>
#include <vector>

#include "results/directory_info.h"
#include "results/relation.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    torvane::RelationMap map;
    torvane::ParseRelationText(text, &map);
    torvane::RelationMap again;
    torvane::ParseRelationText(torvane::FormatRelationText(map), &again);
    if (again != map)
        std::abort();

    std::vector<torvane::DirectoryInfo> entries;
    torvane::ParseDirectoryInfo(std::span<const uint8_t>(data, size), &entries);
    if (entries.size() != size / torvane::kDirectoryInfoSize)
        std::abort();
    for (const auto& entry : entries) {
        if (entry.name.size() >= torvane::kDirectoryInfoNameSize)
            std::abort();
    }
    return 0;
}
