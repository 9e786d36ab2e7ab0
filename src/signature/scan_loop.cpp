#include "signature/scan_loop.h"

#include <algorithm>
#include <climits>

#include "signature/byte_match.h"
#include "signature/carve_context.h"
#include "signature/signature.h"

namespace torvane {

namespace {

constexpr uint64_t kScratchBytes = 65536;

// (done + read) * 100 / total + 10, without dividing by a zero total.
int ProgressValue(uint64_t done, uint64_t total) {
    if (total == 0)
        return 10;
    // Splitting into whole and rest avoids multiplying a large done value by 100. With done 150
    // and total 400, whole is 0, part is 37 and the result is 47.
    const uint64_t whole = done / total;
    const uint64_t rest = done % total;
    // For totals where rest * 100 could overflow, the total is divided by 100 instead, at a
    // negligible loss of precision.
    const uint64_t part = total <= UINT64_MAX / 100 ? rest * 100 / total : rest / (total / 100);
    const uint64_t percent = whole > (UINT64_MAX - 110) / 100 ? UINT64_MAX : whole * 100 + part;
    return static_cast<int>(std::min<uint64_t>(percent, INT_MAX - 10)) + 10;
}

int SecondsLeftArgument(uint64_t secondsLeft) {
    // Callers pass -1 for "no estimate" through the unsigned parameter.
    const auto value = static_cast<int64_t>(secondsLeft);
    return static_cast<int>(std::clamp<int64_t>(value, INT_MIN, INT_MAX));
}

}  // namespace

int ReportProgress(CarveContext& context, uint64_t sectorsRead) {
    if (context.progress == nullptr)
        return 0;
    // Counts from the start of the whole carving run, not of this file, so the bar does not jump
    // back when a new file is measured.
    const uint64_t done = context.sectorsDone + sectorsRead;
    return context.progress(context.progressUser, ProgressValue(done, context.sectorsTotal),
                            context.progressScale, SecondsLeftArgument(context.secondsLeft), done,
                            context.sectorsTotal, context.filesFound, 0);
}

namespace {

// The source's end in sectors of `sectorSize` bytes. The source counts its sectors in its own
// unit (512 bytes for images) whatever size reads pass.
uint64_t SourceEnd(const SectorSource& source, uint64_t sectorSize) {
    const uint64_t unit = source.sectorSize == 0 ? kImageSectorSize : source.sectorSize;
    if (unit == sectorSize)
        return source.sectorCount;
    // Dividing before multiplying avoids overflow. A source of 1000 sectors of 512 bytes read in
    // 4096-byte sectors gives whole 0, rest 1000 and an end of 125; a partial last sector is
    // rounded away.
    const uint64_t whole = source.sectorCount / sectorSize;
    const uint64_t rest = source.sectorCount % sectorSize;
    if (whole > UINT64_MAX / unit)
        return UINT64_MAX;
    return whole * unit + rest * unit / sectorSize;
}

// Sectors of a chunk at `lba`: the per-chunk and budget limits, and no further than the
// source's end (a read past it would be refused or fail whole and lose the file's tail).
uint64_t ChunkSectors(const CarveContext& context, uint64_t lba, uint64_t perChunk,
                      uint64_t budget) {
    return std::min({perChunk, budget, SectorsToSourceEnd(context, lba)});
}

}  // namespace

uint64_t SectorsToSourceEnd(const CarveContext& context, uint64_t lba) {
    if (context.source == nullptr)
        return UINT64_MAX;
    const uint64_t end = SourceEnd(*context.source, context.SectorBytes());
    return lba >= end ? 0 : end - lba;
}

bool IsAlignedEnd(std::span<const uint8_t> data, size_t end, size_t sectorSize) {
    if (sectorSize == 0 || end > data.size())
        return false;
    if (end % sectorSize == 0)
        return true;
    // With end 1000 and 512-byte sectors, the bytes 1000 to 1023 must all be zero. The minimum
    // covers data that stops inside a sector.
    const size_t sectorEnd = std::min(data.size(), end - end % sectorSize + sectorSize);
    return std::all_of(data.begin() + static_cast<ptrdiff_t>(end),
                       data.begin() + static_cast<ptrdiff_t>(sectorEnd),
                       [](uint8_t b) { return b == 0; });
}

size_t FindAlignedEnd(std::span<const uint8_t> data, std::string_view marker, size_t sectorSize) {
    for (size_t at = FindBytes(data, marker); at != kNotFound;
         at = FindBytes(data, marker, at + marker.size())) {
        if (IsAlignedEnd(data, at + marker.size(), sectorSize))
            return at + marker.size();
    }
    return kNotFound;
}

std::optional<uint64_t> AlignedMarkerSearch::Search(uint64_t fileOffset,
                                                    std::span<const uint8_t> data) {
    const size_t end = FindAlignedEnd(data, marker_, sectorSize_);
    return end == kNotFound ? std::nullopt : std::optional<uint64_t>(fileOffset + end);
}

std::optional<uint64_t> LastRecordSearch::Search(uint64_t fileOffset,
                                                 std::span<const uint8_t> data) {
    const size_t at = FindLastBytes(data, marker_);
    // A marker at 100 in data starting at file offset 512, with 22 record bytes, gives 634. Only
    // the marker has to lie in the data.
    return at == kNotFound ? std::nullopt : std::optional<uint64_t>(fileOffset + at + recordBytes_);
}

std::span<const uint8_t> FileHead(CarveContext& context, std::span<const uint8_t> candidate,
                                  uint64_t needed) {
    if (needed <= candidate.size())
        return candidate;
    const uint64_t sectorSize = context.SectorBytes();
    const std::span<uint8_t> scratch = context.Scratch();
    const uint64_t sectors = ChunkSectors(
        context, context.startLba, std::max<uint64_t>(1, kScratchBytes / sectorSize), UINT64_MAX);
    if (needed > sectors * sectorSize || !context.Read(context.startLba, sectors, scratch))
        return {};
    return std::span<const uint8_t>(scratch).first(static_cast<size_t>(sectors * sectorSize));
}

uint64_t ScanLength(CarveContext& context, std::span<const uint8_t> candidate,
                    const ScanOptions& options) {
    const uint64_t sectorSize = context.SectorBytes();
    EndMarkerSearch* search = options.search;
    if (search != nullptr && options.searchCandidate) {
        if (const auto end = search->Search(0, candidate))
            return *end;
    }

    uint64_t length = sectorSize;
    uint64_t budget = options.cap / sectorSize;
    const std::span<uint8_t> scratch = context.Scratch();
    const uint64_t perChunk = std::max<uint64_t>(1, scratch.size() / sectorSize);
    uint64_t sectorsRead = 0;
    bool (*const isBoundary)(CarveContext&, std::span<const uint8_t>) =
        options.mpegBoundaries ? IsMpegBoundarySector : IsBoundarySector;

    while (budget > 0) {
        if (context.startLba >= UINT64_MAX - 1 - sectorsRead)
            break;
        const uint64_t lba = context.startLba + 1 + sectorsRead;
        const uint64_t count = ChunkSectors(context, lba, perChunk, budget);
        if (count == 0 || !context.Read(lba, count, scratch))
            break;
        sectorsRead += count;
        context.lastCallbackResult = ReportProgress(context, sectorsRead);
        if (context.lastCallbackResult != 0)
            break;

        uint64_t fileSectors = count;
        for (uint64_t i = 0; i < count; ++i) {
            context.currentLba = lba + i;
            const auto sector = std::span<const uint8_t>(scratch).subspan(
                static_cast<size_t>(i * sectorSize), static_cast<size_t>(sectorSize));
            if (isBoundary(context, sector)) {
                fileSectors = i;
                break;
            }
        }
        const auto fileBytes =
            std::span<const uint8_t>(scratch).first(static_cast<size_t>(fileSectors * sectorSize));
        if (search != nullptr) {
            if (const auto end = search->Search(length, fileBytes))
                return *end;
        }
        length += fileBytes.size();
        if (fileSectors < count)
            break;
        budget -= count;
    }
    return search != nullptr ? search->Finish(length) : length;
}

}  // namespace torvane
