// CFileTypeRecovery: files found by their content alone.
//
// The engine never walks the disk by itself. The deep engine reads the volume and hands every
// sector that is neither an NTFS file record nor FAT directory material to `CarveAt`, which asks
// the signature table whether a file starts there, measures it, appends one record to a
// "File_Type_" scan log and says how many sectors to skip. Afterwards the engine lists the carved
// files as one flat folder under the root, filters them by type, copies them out and extracts
// them for preview.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "disk/sector_source.h"
#include "engine/file_extents.h"
#include "results/scan_log_engine.h"
#include "signature/carve_context.h"

namespace torvane {

// Sectors the sweep moves on after a carved file of `typeCode` and `length` bytes: the file's
// whole sectors when its own structure gave the end (`exactEnd`: what lies inside belongs to
// it), otherwise 1 for the types whose length comes from a header field (their inner sectors
// are still examined) and the file's whole sectors for the others.
uint64_t CarveSkipSectors(int typeCode, uint64_t length, int sectorSize, bool exactEnd = false);

class CFileTypeRecovery : public ScanLogEngine, public IFileExtents {
  public:
    explicit CFileTypeRecovery(ScanLogRegistry& registry = ScanLogRegistry::Registry());
    ~CFileTypeRecovery() override;

    // Both open a new "File_Type_" log in the registry's current log folder.
    ErrorCode OpenImage(const std::filesystem::path& imagePath, uint16_t driveLetter) override;
    ErrorCode OpenDisk(int diskNumber, uint64_t partitionStart, uint64_t partitionSectors,
                       uint16_t driveLetter) override;
    // An already open source (memory images for tests and fuzzing), with a new log.
    ErrorCode OpenSource(SectorSource source, uint64_t partitionStart, uint64_t sectorCount,
                         uint16_t driveLetter);
    // Reopen a saved log (resuming a deep scan) on a disk or an image.
    ErrorCode OpenDiskLog(int sectorSize, int diskNumber, std::string_view logName,
                          uint16_t driveLetter);
    ErrorCode OpenImageLog(int sectorSize, const std::filesystem::path& imagePath,
                           std::string_view logName, uint16_t driveLetter);

    // Also copies the progress callback into the engine's carving context.
    ErrorCode SetCallbacks(ProgressCallback progress, RecoverCallback recover, void* user,
                           int scale) override;
    // Kept for the next store as well; err::kInvalidParameter while the engine has no store.
    ErrorCode SetFindCallback(PercentCallback callback, void* user) override;
    // Returns 0: carving happens only through CarveAt.
    ErrorCode Scan(std::string_view existingLog) override;
    // Only the root (null folder, depth 0) has children: every carved file.
    ErrorCode ListChildren(const FoundFile* folder, int depth,
                           std::vector<FoundFile>* out) override;
    ErrorCode CountFiles(const FoundFile* folder, int depth, int* count) override;
    // Carved files have no folders: 0, output untouched.
    ErrorCode GetFolderPath(const FoundFile* item, std::string* path) override;
    ErrorCode Recover(const FoundFile* item, const std::filesystem::path& target,
                      int outputSeparators) override;
    int NextFreeExtent(uint64_t* sector, uint64_t* length) override;
    // The run of sectors a copy reads (carved_file_extents.cpp).
    ErrorCode FileExtents(const FoundFile& file, std::vector<ByteExtent>* out) override;
    ErrorCode BuildAllocationMap() override;
    ErrorCode ExtractForPreview(const FoundFile* item, std::string* path, std::span<uint8_t> buffer,
                                size_t* byteCount, PercentCallback callback, void* user) override;

    // Examines one sector of the sweep at absolute `lba`, read from `source` with `sectorSize`.
    // 0 when a file starts there: it is recorded, *skipSectors (preset to 1 by the caller) is
    // set by the skip rule and *filesFound grows by 1. err::kInvalidParameter when no file starts
    // there; RESULT_CANCELLED when the progress callback cancelled during measurement;
    // err::kInvalidHandle before any open and err::kNotEnoughMemory when the log takes no more
    // records (nothing is recorded then either).
    ErrorCode CarveAt(int sectorSize, std::span<const uint8_t> sector, uint64_t lba,
                      uint64_t sectorsDone, uint64_t sectorsTotal, uint64_t secondsLeft,
                      SectorSource& source, uint64_t* skipSectors, uint64_t* filesFound);
    // Forgets the transport streams measured so far: a new sweep identifies them again. The
    // stream modes carry on from the last call.
    void ForgetTransportStreams() { context_.ClearTransportStreams(); }

  protected:
    uint32_t FolderKey(const FoundFile* folder) const override;

  private:
    // Replaces the store with one under `logName` and keeps `source` as the engine's own.
    ErrorCode OpenWithLog(ErrorCode sourceResult, SectorSource source, std::string_view logName,
                          uint16_t driveLetter);

    uint16_t driveLetter_ = 0;
    uint64_t partitionStart_ = 0;
    uint64_t partitionSectors_ = 0;
    int sectorSize_ = 512;
    SectorSource source_;
    // The detectors' and length rules' state for every CarveAt of this engine.
    CarveContext context_;
};

}  // namespace torvane
