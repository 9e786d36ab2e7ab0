// The folder relation of a scan log and its text form (the "_Relation" file).
//
// A relation key names a folder: the low 32 bits are the folder record's `locator`, the high 32
// bits its depth below the volume root (the root has depth 0). Because the depth is the high half,
// the smallest key of a store is always its root. The map lists, per key, the record numbers of
// the records directly inside that folder, in the order they were related.
//
// On disk the map is one line of text with one entry per key in ascending order:
//     " | 5 - [1,2,7] | 4294967336 - [3]"
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace torvane {

using RelationKey = uint64_t;
using RelationMap = std::map<RelationKey, std::vector<int32_t>>;

constexpr RelationKey MakeRelationKey(uint32_t folderLocator, uint32_t depth) {
    return (static_cast<uint64_t>(depth) << 32) | folderLocator;
}
constexpr uint32_t RelationFolder(RelationKey key) {
    return static_cast<uint32_t>(key);
}
constexpr uint32_t RelationDepth(RelationKey key) {
    return static_cast<uint32_t>(key >> 32);
}

// Reads relation text into `map` (entries are added; a key met again keeps the list read last).
// Never fails: a truncated or damaged text yields the entries that could be read. Within a list,
// numbers ended by "," or "]" are kept; a list cut off before its "]" keeps the numbers ended by
// ",". Numbers below 1 cannot name a record and are dropped.
void ParseRelationText(std::string_view text, RelationMap* map);

// The text of the whole map, entries in ascending key order.
std::string FormatRelationText(const RelationMap& map);

}  // namespace torvane
