// Reading a carved file's data back for recovery and preview.
//
// A carved file is one run of sectors from its start sector: there is no allocation to follow,
// only the measured size. The data is read in whole sectors, at most 64 KiB at a time, and the
// last piece is cut to the exact size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "disk/sector_source.h"
#include "engine/callbacks.h"
#include "engine/file_piece_reader.h"
#include "engine/found_file.h"

namespace torvane {

class CarvedDataReader final : public FilePieceReader {
  public:
    // Reads from `source`, sectors of `sectorSize` bytes; a file starts at its entry sector.
    CarvedDataReader(SectorSource& source, uint32_t sectorSize)
        : source_(source), sectorSize_(sectorSize) {}

    ErrorCode Start(const FoundFile& file, uint64_t amount) override;
    uint64_t Remaining() const override { return remaining_; }
    // The next piece of the file. err::kInvalidParameter for a sector size of 0 or above 64 KiB;
    // err::kReadFault when a read fails or returns no sector; err::kHandleEof when the source ends
    // before the file does (a file measured past the end of its disk), after the pieces that could
    // be read were handed out.
    ErrorCode Next(std::span<const uint8_t>* piece) override;

  private:
    SectorSource& source_;
    uint32_t sectorSize_;
    uint64_t lba_ = 0;
    uint64_t remaining_ = 0;
    std::vector<uint8_t> buffer_;
};

// Copies a carved record to `target` (its folder exists) and makes the recover callbacks, always
// with scale 100: one after each piece with the share written, and for a positive error one more
// with progress 100 and that error, which stays the result. A callback's non-zero value during
// the copy ends it and is returned, without a further call. A file of size 0 gives an empty
// target and no callback.
ErrorCode CopyCarvedFile(SectorSource& source, uint32_t sectorSize, const FoundFile& file,
                         const std::filesystem::path& target, const EngineCallbacks& callbacks);

// The preview extraction of a carved record (see ExtractPreview): temporary files go into
// `scanLogRoot`.
ErrorCode ExtractCarvedPreview(SectorSource& source, uint32_t sectorSize, const FoundFile* item,
                               const std::filesystem::path& scanLogRoot, std::string* path,
                               std::span<uint8_t> buffer, size_t* byteCount,
                               PercentCallback callback, void* user);

}  // namespace torvane
