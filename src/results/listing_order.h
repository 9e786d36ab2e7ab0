// The order in which folder listings and type searches are shown: files before folders, each
// group by name, compared byte by byte with only the letters A-Z folded to lower case.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "engine/found_file.h"

namespace torvane {

bool ListsBefore(const FoundFile& a, const FoundFile& b);

// Stable sort by the listing order.
void SortForListing(std::vector<FoundFile>* records);

// Bytes of a name a listing key packs.
inline constexpr size_t kListingKeyBytes = 16;

// A name's place in the listing order, so that many records can be sorted without moving them.
// The first 16 folded bytes are packed into two numbers (most significant byte first,
// zero-padded; names hold no zero byte), which settles most comparisons; names that share them
// are compared further through `name`.
struct ListingKey {
    uint64_t head = 0;
    uint64_t next = 0;
    const char* name = nullptr;  // the name's bytes, unfolded; must stay until the sort is done
    uint32_t length = 0;
    uint32_t position = 0;  // the record's place: equal names keep the order of their positions
};

ListingKey MakeListingKey(std::string_view name, uint32_t position);

// Sorts keys of one group (files only, or folders only) by name, equal names by position.
void SortListingKeys(std::span<ListingKey> keys);

// Puts `records` in the order of sorted `keys`, one key for each record: record
// keys[i].position goes to place i.
void ApplyListingOrder(std::span<const ListingKey> keys, std::vector<FoundFile>* records);

}  // namespace torvane
