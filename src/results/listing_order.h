// The order in which folder listings and type searches are shown: files before folders, each
// group by name, compared byte by byte with only the letters A-Z folded to lower case.
#pragma once

#include <vector>

#include "engine/found_file.h"

namespace torvane {

bool ListsBefore(const FoundFile& a, const FoundFile& b);

// Stable sort by the listing order.
void SortForListing(std::vector<FoundFile>* records);

}  // namespace torvane
