#include "imaging/image_map_areas.h"

#include <algorithm>
#include <cstdint>

#include "imaging/rescue_map.h"

namespace torvane {

namespace {

ErrorCode Fail(ErrorCode code) {
    SetLastError(code);
    return code;
}

}  // namespace

std::filesystem::path MapBesideImage(const std::filesystem::path& image) {
    std::filesystem::path map = image;
    map += ".map";
    return map;
}

ErrorCode LoadImageUnreadableAreas(const std::filesystem::path& mapPath, uint64_t imageBytes,
                                   std::vector<UnreadableRange>* out, std::string* error) {
    out->clear();
    // Parsed for the largest source, so that a map of a larger one says so below instead of
    // failing on its first block past the image.
    RescueMap map;
    if (const ErrorCode rc = LoadRescueMap(mapPath, UINT64_MAX, &map, error); rc != err::kSuccess)
        return rc;
    if (map.listedEnd < imageBytes) {
        *error = "it covers " + std::to_string(map.listedEnd) + " bytes, the image holds " +
                 std::to_string(imageBytes);
        return Fail(err::kInvalidParameter);
    }
    bool copiedPastEnd = false;
    map.ForEach([&](const RescueArea& area) {
        if (area.pos >= map.listedEnd)
            return;
        if (area.status == AreaStatus::kFinished) {
            copiedPastEnd = copiedPastEnd || area.pos + area.size > imageBytes;
            return;
        }
        if (area.pos < imageBytes)
            out->push_back({area.pos, std::min(area.size, imageBytes - area.pos)});
    });
    if (copiedPastEnd) {
        out->clear();
        *error = "it is the map of a source of " + std::to_string(map.listedEnd) +
                 " bytes and records data copied past the image's end at " +
                 std::to_string(imageBytes);
        return Fail(err::kInvalidParameter);
    }
    return Fail(err::kSuccess);
}

}  // namespace torvane
