#include "signature/file_window.h"

#include <algorithm>

#include "signature/byte_match.h"
#include "signature/carve_context.h"
#include "signature/scan_loop.h"

namespace torvane {

namespace {

// A window of 64 KiB, or of two sectors where sectors are larger, so that any view of up to
// kMaxView bytes fits in one window.
size_t WindowBytes(uint64_t sectorSize) {
    const uint64_t sectors = std::max<uint64_t>(2, (64 * 1024) / sectorSize);
    return static_cast<size_t>(sectors * sectorSize);
}

}  // namespace

FileWindow::FileWindow(CarveContext& context, uint64_t cap)
    : context_(context), sectorSize_(context.SectorBytes()) {
    const uint64_t sectors = SectorsToSourceEnd(context, context.startLba);
    const uint64_t available =
        sectors > UINT64_MAX / sectorSize_ ? UINT64_MAX : sectors * sectorSize_;
    limit_ = std::min(cap, available);
    buffer_ = context.WalkBuffer(WindowBytes(sectorSize_));
}

bool FileWindow::Load(uint64_t offset, size_t count) {
    if (offset >= windowStart_ && offset - windowStart_ < windowBytes_ &&
        windowBytes_ - (offset - windowStart_) >= std::min<uint64_t>(count, limit_ - offset))
        return true;
    const uint64_t firstSector = offset / sectorSize_;
    const uint64_t endSector = (limit_ + sectorSize_ - 1) / sectorSize_;
    const uint64_t sectors =
        std::min<uint64_t>(buffer_.size() / sectorSize_, endSector - firstSector);
    windowBytes_ = 0;
    if (sectors == 0 || context_.startLba > UINT64_MAX - firstSector ||
        !context_.Read(context_.startLba + firstSector, sectors, buffer_))
        return false;
    // Progress once per window, as the scan loop reports once per chunk; a callback that asks
    // to stop ends the walk.
    context_.lastCallbackResult = ReportProgress(context_, firstSector + sectors);
    if (context_.lastCallbackResult != 0)
        return false;
    windowStart_ = firstSector * sectorSize_;
    windowBytes_ = static_cast<size_t>(std::min(sectors * sectorSize_, limit_ - windowStart_));
    return true;
}

std::span<const uint8_t> FileWindow::At(uint64_t offset, size_t count) {
    count = std::min(count, kMaxView);
    if (offset >= limit_ || !Load(offset, count))
        return {};
    const auto at = static_cast<size_t>(offset - windowStart_);
    return std::span<const uint8_t>(buffer_).subspan(at, std::min(count, windowBytes_ - at));
}

std::span<const uint8_t> FileWindow::From(uint64_t offset, size_t atLeast) {
    if (offset >= limit_ || !Load(offset, std::clamp<size_t>(atLeast, 1, kMaxView)))
        return {};
    const auto at = static_cast<size_t>(offset - windowStart_);
    return std::span<const uint8_t>(buffer_).subspan(at, windowBytes_ - at);
}

std::optional<uint64_t> FileWindow::Find(uint64_t offset, std::string_view pattern) {
    if (pattern.empty() || pattern.size() > kMaxView)
        return std::nullopt;
    // Each turn moves on by the window's bytes less a pattern's length, or ends.
    while (offset < limit_) {
        const auto data = From(offset, pattern.size());
        if (data.size() < pattern.size())
            return std::nullopt;
        if (const size_t at = FindBytes(data, pattern); at != kNotFound)
            return offset + at;
        offset += data.size() - pattern.size() + 1;
    }
    return std::nullopt;
}

}  // namespace torvane
