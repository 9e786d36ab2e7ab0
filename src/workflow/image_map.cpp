#include "workflow/image_map.h"

#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "engine/file_extents.h"
#include "imaging/image_map_areas.h"
#include "platform/file_handle.h"

namespace torvane::workflow {

namespace {

OpenResult Unusable(const std::filesystem::path& path, ErrorCode code, std::string detail) {
    OpenResult result;
    result.problem = OpenProblem::kMapUnusable;
    result.code = code;
    result.path = path;
    result.detail = std::move(detail);
    return result;
}

}  // namespace

OpenResult AttachImageMap(const std::filesystem::path& source, const SourceDevice& device,
                          const MapChoice& choice, ImageMap* out) {
    *out = ImageMap{};
    if (choice.none)
        return {};
    if (device.kind != SourceKind::kImageFile) {
        OpenResult result;
        if (!choice.path.empty()) {
            result.problem = OpenProblem::kMapNeedsImage;
            result.path = choice.path;
        }
        return result;
    }
    // A partition of an image ("IMAGE@N") reads the map of the whole image.
    const std::filesystem::path image = device.imagePath.empty() ? source : device.imagePath;
    std::filesystem::path path = choice.path;
    if (path.empty()) {
        path = MapBesideImage(image);
        std::error_code ec;
        if (!std::filesystem::exists(path, ec))
            return {};
    }
    // The image's size now, as the engine opens it.
    FileHandle file;
    uint64_t imageBytes = 0;
    if (const ErrorCode rc = FileHandle::OpenReadOnly(image, &file);
        rc != err::kSuccess || (file.Size(&imageBytes) != err::kSuccess)) {
        return Unusable(path, rc != err::kSuccess ? rc : err::kReadFault,
                        "the image cannot be measured");
    }
    std::vector<UnreadableRange> ranges;
    std::string error;
    if (const ErrorCode rc = LoadImageUnreadableAreas(path, imageBytes, &ranges, &error);
        rc != err::kSuccess) {
        return Unusable(path, rc, error);
    }
    auto areas = std::make_shared<const UnreadableAreas>(std::move(ranges));
    for (const UnreadableRange& range : areas->ranges())
        out->unreadableBytes += range.length;
    out->unreadableAreas = areas->ranges().size();
    out->areas = areas;
    if (const ErrorCode rc = RegisterUnreadableAreas(image, std::move(areas), &out->registration);
        rc != err::kSuccess) {
        out->areas.reset();
        return Unusable(path, rc, "the image cannot be looked at");
    }
    out->path = path;
    return {};
}

std::optional<bool> FileTouchesUnreadable(IFileRecoveryParse& engine, const ImageMap& map,
                                          const FoundFile& file) {
    IFileExtents* extents = FileExtentsOf(&engine);
    if (map.areas == nullptr || extents == nullptr || file.isFolder != 0)
        return std::nullopt;
    std::vector<ByteExtent> placed;
    if (extents->FileExtents(file, &placed) != err::kSuccess)
        return std::nullopt;
    for (const ByteExtent& extent : placed) {
        if (map.areas->Touches(extent.offset, extent.length))
            return true;
    }
    return false;
}

}  // namespace torvane::workflow
