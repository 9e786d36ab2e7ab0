#include "engine/preview_extraction.h"

#include <algorithm>

#include "engine/callbacks.h"
#include "engine/preview_output.h"

namespace torvane {

ErrorCode ExtractPreview(FilePieceReader& reader, const FoundFile* item,
                         const std::filesystem::path& scanLogRoot, std::string* path,
                         std::span<uint8_t> buffer, size_t* byteCount, PercentCallback callback,
                         void* user) {
    if (item == nullptr || item->isFolder || path == nullptr || byteCount == nullptr) {
        if (path != nullptr)
            path->clear();
        if (byteCount != nullptr)
            *byteCount = 0;
        ReportPercent(callback, user, 100, err::kInvalidParameter);
        return err::kInvalidParameter;
    }
    PreviewOutput output;
    ErrorCode result =
        output.Open(item->Name(), buffer.first(std::min(buffer.size(), *byteCount)), scanLogRoot);
    bool stopped = false;
    if (result == err::kSuccess) {
        result = CopyPieces(
            reader, *item, output.Amount(item->size),
            [&output](std::span<const uint8_t> piece) { return output.Deliver(piece); },
            [callback, user](int percent) { return ReportPercent(callback, user, percent); },
            &stopped);
    }
    // The end of the copy, or its error, is reported once; a stopped copy is not.
    if (!stopped) {
        const int stop = ReportPercent(callback, user, 100, result);
        if (stop != 0 && result == err::kSuccess)
            result = stop;
    }
    output.Finish(result, path, byteCount);
    return result;
}

}  // namespace torvane
