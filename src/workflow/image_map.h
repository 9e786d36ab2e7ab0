// The rescue map a session of an image reads, so that the reads of what the rescue could not
// copy are counted (disk/unreadable_areas.h) and a front end can say which files hold zeros for
// data.
//
// A map is looked for beside the image (IMAGE.map) unless one is named or maps are turned off.
// A map that is named or found must be usable: one that does not parse or does not fit the
// image is an error, not a map quietly ignored.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>

#include "disk/source_device.h"
#include "disk/unreadable_areas.h"
#include "engine/found_file.h"
#include "engine/recovery_engine.h"
#include "workflow/open_result.h"

namespace torvane::workflow {

struct MapChoice {
    // The map to read; empty for IMAGE.map beside an image, when there is one.
    std::filesystem::path path;
    // No map, not even one beside the image.
    bool none = false;
};

// What a session reads through.
struct ImageMap {
    std::filesystem::path path;  // empty when no map is read
    uint64_t unreadableBytes = 0;
    uint64_t unreadableAreas = 0;
    std::shared_ptr<const UnreadableAreas> areas;  // null when no map is read
    UnreadableAreasRegistration registration;
};

// Reads the map `choice` asks for, for `source` (resolved into `device`), and registers its
// unreadable areas for the image file until *out ends. A partition of an image ("IMAGE@N")
// reads the whole image's map. kMapNeedsImage for a named map and a
// source that is no image file; kMapUnusable for a map that cannot be used.
OpenResult AttachImageMap(const std::filesystem::path& source, const SourceDevice& device,
                          const MapChoice& choice, ImageMap* out);

// Whether the data of `file` lies partly in an unreadable area of `map`, where `engine` can tell
// where its data lies without reading it (file_extents.h); nothing when no map is read, for
// folders, and when the engine cannot tell.
std::optional<bool> FileTouchesUnreadable(IFileRecoveryParse& engine, const ImageMap& map,
                                          const FoundFile& file);

}  // namespace torvane::workflow
