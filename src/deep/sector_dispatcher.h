// The per-piece step of the deep sweep: every sector of a piece goes to the first part that
// claims it.
//
// The order is fixed: a sector that may start an MFT file record goes to the lost-record engine
// (directory records are ignored), else a sector that starts a FAT folder ("." / ".." pair) or
// looks like FAT directory entries goes to the lost-directory engine, else the carving engine
// looks for a file starting there and says how many sectors to skip. A sector is given to at most
// one part.
#pragma once

#include <cstdint>
#include <span>

#include "disk/sector_source.h"
#include "platform/error.h"

namespace torvane {

class CProfessionalNtfsRecovery;
class CProfessionalFatRecovery;
class CFileTypeRecovery;

// The parts the sectors go to, and the source a record running past the piece is read again
// from (also the source the carving engine measures files on).
struct DispatchParts {
    CProfessionalNtfsRecovery* ntfs = nullptr;
    CProfessionalFatRecovery* fat = nullptr;
    CFileTypeRecovery* carver = nullptr;
    SectorSource* source = nullptr;
};

// Where the sweep stands, for the carving engine's progress reports while it measures a file.
struct SweepCounters {
    uint64_t sectorsDone = 0;
    uint64_t sectorsTotal = 0;
    uint64_t secondsLeft = 0;
    uint64_t filesFound = 0;  // items found so far; grows with every carved file
};

struct DispatchOutcome {
    // 0, or RESULT_CANCELLED when the user cancelled while a file was measured.
    ErrorCode result = err::kSuccess;
    // Sectors the last item reaches beyond the end of the piece.
    uint64_t overrun = 0;
    // Sectors examined before the cancel (the whole piece otherwise).
    uint64_t examined = 0;
};

// Dispatches the `pieceSectors` sectors of a piece starting at absolute sector `firstLba`;
// `piece` holds the first of them that were read (whole sectors of `bytesPerSector`), the rest
// are not examined. A failure inside the piece (memory running out in a part) ends the piece
// there; the sweep goes on with the next one.
DispatchOutcome DispatchPiece(const DispatchParts& parts, std::span<const uint8_t> piece,
                              uint64_t pieceSectors, uint64_t firstLba, int bytesPerSector,
                              SweepCounters* counters);

}  // namespace torvane
