// FilePieceReader: how an engine reads a found file's data, one piece at a time, and the loop
// that hands the pieces on.
//
// Each engine knows where a file's bytes lie (a FAT cluster chain, an NTFS record's data runs,
// a carved run of sectors); the recovery and preview copies only ask for the next piece.
#pragma once

#include <cstdint>
#include <functional>
#include <span>

#include "engine/found_file.h"
#include "platform/error.h"

namespace torvane {

class FilePieceReader {
  public:
    virtual ~FilePieceReader() = default;

    // Starts reading the first `amount` bytes of `file` (which must outlive the reading). The
    // error of a file that cannot be read at all, before any piece.
    virtual ErrorCode Start(const FoundFile& file, uint64_t amount) = 0;
    // Bytes of the amount still to come.
    virtual uint64_t Remaining() const = 0;
    // The next piece, at most Remaining() bytes and never empty; it stays valid until the next
    // call. err::kHandleEof when the file's data ends before the amount, or the error of the read.
    virtual ErrorCode Next(std::span<const uint8_t>* piece) = 0;
};

// Takes one piece: writes it or places it; an error ends the copy.
using PieceSink = std::function<ErrorCode(std::span<const uint8_t> piece)>;
// Told the percent of the amount copied; a non-zero answer stops the copy.
using PieceProgress = std::function<int(int percent)>;

// Reads the first `amount` bytes of `file` through `reader` into `sink`, telling `progress`
// after each piece that leaves bytes to come (the caller reports the end itself). The first
// error of the reader or the sink ends the copy and is returned; so is a non-zero answer of
// `progress`, which also sets *stopped.
ErrorCode CopyPieces(FilePieceReader& reader, const FoundFile& file, uint64_t amount,
                     const PieceSink& sink, const PieceProgress& progress, bool* stopped);

}  // namespace torvane
