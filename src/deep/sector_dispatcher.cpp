#include "deep/sector_dispatcher.h"

#include <algorithm>
#include <array>
#include <exception>

#include "engine/recovery_engine.h"
#include "fat/professional_fat_recovery.h"
#include "ntfs/mft_volume.h"
#include "ntfs/professional_ntfs_recovery.h"
#include "signature/file_type_recovery.h"

namespace torvane {

namespace {

// ProcessRecord fails for the candidate itself (no signature, a damaged header: it holds nothing
// to keep) or for a log past the most records it can number (2^31 - 1); either way the sweep goes
// on with the next sector. Failed writes of the log are reported by its flush at the next
// checkpoint.

// A record whose end lies past the piece is read again whole from the source: up to 8192
// bytes, fewer where the source ends. Nothing is parsed when the record itself cannot be read.
void ReprocessRecord(const DispatchParts& parts, uint64_t lba, int bytesPerSector) {
    std::array<uint8_t, kMftRecordBufferSize> copy{};
    const auto sectorSize = static_cast<uint64_t>(bytesPerSector);
    const uint64_t wanted = std::max<uint64_t>(1, kMftRecordBufferSize / sectorSize);
    const uint64_t available =
        parts.source->sectorCount > lba ? parts.source->sectorCount - lba : 0;
    const uint64_t count = std::min(wanted, available);
    uint64_t got = 0;
    // What could not be read is missing from `got`, which the check below goes by.
    static_cast<void>(
        ReadSectors(count, *parts.source, copy, lba, static_cast<uint32_t>(sectorSize), &got));
    const auto bytes = static_cast<size_t>(got * sectorSize);
    if (bytes < static_cast<size_t>(MftRecordBytes(bytesPerSector)))
        return;
    const std::span<const uint8_t> record(copy.data(), bytes);
    if (!IsMftDirectoryRecord(record))
        static_cast<void>(parts.ntfs->ProcessRecord(record, lba, 0, 0));
}

}  // namespace

DispatchOutcome DispatchPiece(const DispatchParts& parts, std::span<const uint8_t> piece,
                              uint64_t pieceSectors, uint64_t firstLba, int bytesPerSector,
                              SweepCounters* counters) {
    DispatchOutcome outcome;
    if (bytesPerSector <= 0 || parts.ntfs == nullptr || parts.fat == nullptr ||
        parts.carver == nullptr || parts.source == nullptr || counters == nullptr)
        return outcome;
    const auto sectorSize = static_cast<size_t>(bytesPerSector);
    const uint64_t present = std::min<uint64_t>(pieceSectors, piece.size() / sectorSize);
    const auto recordBytes = static_cast<uint64_t>(MftRecordBytes(bytesPerSector));
    uint64_t i = 0;
    try {
        while (i < present) {
            const uint64_t lba = firstLba + i;
            const auto sector = piece.subspan(static_cast<size_t>(i) * sectorSize, sectorSize);
            uint64_t advance = 1;
            if (IsMftRecordCandidate(sector, bytesPerSector)) {
                if (!IsMftDirectoryRecord(sector)) {
                    const uint64_t remaining = (present - i) * sectorSize;
                    if (remaining < recordBytes) {
                        ReprocessRecord(parts, lba, bytesPerSector);
                    } else {
                        const size_t length = static_cast<size_t>(
                            std::min<uint64_t>(remaining, kMftRecordBufferSize));
                        static_cast<void>(parts.ntfs->ProcessRecord(
                            piece.subspan(static_cast<size_t>(i) * sectorSize, length), lba, 0, 0));
                    }
                }
            } else if (StartsWithDotPair(sector)) {
                parts.fat->OnDirectoryStart(sector, lba);
            } else if (IsFatDirectorySector(sector)) {
                parts.fat->OnDirectorySector(sector, lba);
            } else {
                const ErrorCode carved = parts.carver->CarveAt(
                    bytesPerSector, sector, lba, counters->sectorsDone, counters->sectorsTotal,
                    counters->secondsLeft, *parts.source, &advance, &counters->filesFound);
                if (carved == RESULT_CANCELLED) {
                    outcome.result = RESULT_CANCELLED;
                    outcome.examined = i;
                    return outcome;
                }
                advance = std::max<uint64_t>(advance, 1);
            }
            // A carved file may reach past the piece and past the end of the sector numbers.
            if (advance > pieceSectors - i) {
                outcome.overrun = advance - (pieceSectors - i);
                i = pieceSectors;
                break;
            }
            i += advance;
        }
    } catch (const std::exception&) {
        // Damaged structures made a part fail: the rest of this piece is given up, the sweep
        // goes on with the next one.
    }
    outcome.examined = pieceSectors;
    return outcome;
}

}  // namespace torvane
