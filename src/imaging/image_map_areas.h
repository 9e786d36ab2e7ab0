// The unreadable areas of a rescued image, read from its map.
//
// Every area the map does not record as copied counts: bad sectors, and also what was never
// read or is still being narrowed down when the copy stopped early. The image holds zeros there,
// which are no data of its source.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "disk/unreadable_areas.h"
#include "platform/error.h"

namespace torvane {

// The map beside an image: IMAGE.map.
std::filesystem::path MapBesideImage(const std::filesystem::path& image);

// The unreadable areas of an image of `imageBytes` bytes from the map at `mapPath`, in order
// and cut to the image. err::kInvalidParameter, with `error` saying why, for a map that does not
// parse or was made for a source of another size: one that ends before the image does, or one
// that records an area past the image's end as copied (an image may end early only where its
// copy never wrote). The error of a map that cannot be read, with `error` too.
ErrorCode LoadImageUnreadableAreas(const std::filesystem::path& mapPath, uint64_t imageBytes,
                                   std::vector<UnreadableRange>* out, std::string* error);

}  // namespace torvane
