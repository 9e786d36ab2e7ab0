// File types recognised from raw sector contents: identification and measurement of carved
// files, boundary tests for the length scans, and content checks of files found by the
// file-system engines. Everything works on one ordered table of rows (see signature_table.h)
// and on the carving context (carve_context.h) of the engine that asks.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "disk/sector_source.h"
#include "platform/error.h"

namespace torvane {

class CarveContext;

// Type code of "nothing recognised"; also the code of the table's end row.
inline constexpr int kUnknownType = 49;

// Finds the type of a candidate sector at `startLba` and the length of the file it starts, in
// the carving engine's `context`. The progress numbers are handed to the context's progress
// callback while a length rule scans. Returns 0 with `name` ("<startLba>.<ext>"), `typeCode`
// and `length` set; err::kInvalidParameter when nothing is recognised or the type has no length
// rule; RESULT_CANCELLED when the progress callback cancelled. The file's own structure is
// walked to its end first where its type has a walk (walks/walks.h); the row's length rule
// decides when the walk finds none. `exactEnd`, when given, tells which of the two decided. A
// sector no row recognises may start a run of plain text (text_run.h), carved with a text type.
ErrorCode IdentifyAndMeasure(CarveContext& context, int sectorSize, SectorSource& source,
                             std::span<const uint8_t> sector, uint64_t startLba,
                             uint64_t sectorsDone, uint64_t sectorsTotal, uint64_t secondsLeft,
                             uint64_t filesFound, std::string* name, int* typeCode,
                             uint64_t* length, bool* exactEnd = nullptr);

// True when a carved file must end before this sector: some row recognises it, or it holds
// file-system metadata. The sector size, source and stream modes come from `context`.
bool IsBoundarySector(CarveContext& context, std::span<const uint8_t> sector);

// The variant used inside MPEG streams: further MPEG pack and sequence headers do not end
// the stream (the first detector that answers decides; the file-system test still applies).
bool IsMpegBoundarySector(CarveContext& context, std::span<const uint8_t> sector);

// True for NTFS, FAT and exFAT metadata sectors.
bool IsFileSystemSector(std::span<const uint8_t> sector);

// Content check of a file found by a file-system engine: true when `extension` (no dot, any
// case) has no row, or when that row's detector recognises the file's first sector. A check
// keeps nothing for the next one (stream modes off, no measured streams), so each runs in a
// carving context of its own and leaves every engine's context alone.
bool ContentMatchesExtension(std::span<const uint8_t> sector, std::string_view extension,
                             SectorSource& source, int sectorSize, uint64_t lba);

}  // namespace torvane
