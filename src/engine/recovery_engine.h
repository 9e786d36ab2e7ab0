// IFileRecoveryParse: the one interface through which every recovery engine is driven.
//
// The front ends and the deep engine create an engine through the factory, open it on a partition
// or an image, set callbacks, scan, and then list, search, copy out and preview what it found.
// Results are error codes (0 = success); a callback's non-zero return stops the engine and comes
// back as the engine's own result, so RESULT_CANCELLED (-9527) travels up unchanged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/found_file.h"
#include "platform/error.h"

namespace torvane {

inline constexpr ErrorCode RESULT_CANCELLED = err::kCancelled;

// Scan progress. The receiver shows progress * scale / 100 percent; when `total` is not 0 it
// also shows done / total and the found count. `secondsLeft` is -1 without an estimate.
using ProgressCallback = int (*)(void* user, int progress, int scale, int secondsLeft,
                                 uint64_t done, uint64_t total, uint64_t found, int reserved);

// Progress of one recovered file; progress * scale / 100 == 100 marks it finished, counted as saved
// when `errorCode` is 0 and as failed otherwise. Engines call it with 100 once per file.
using RecoverCallback = int (*)(void* user, int progress, int scale, ErrorCode errorCode,
                                const char* targetPath);

// Percent (0..100) of a type search or a preview extraction, with an error code (0 = none).
using PercentCallback = int (*)(void* user, int percent, ErrorCode errorCode);

class IFileRecoveryParse {
  public:
    // Slot 0. Opens an image file; partition start 0, length the image size in sectors.
    virtual ErrorCode OpenImage(const std::filesystem::path& imagePath, uint16_t driveLetter) = 0;
    // Slot 1. Opens a partition of physical disk `diskNumber` given by its absolute start sector
    // and its length in sectors.
    virtual ErrorCode OpenDisk(int diskNumber, uint64_t partitionStart, uint64_t partitionSectors,
                               uint16_t driveLetter) = 0;
    // Slot 2. Stores the callbacks; may be called again at any time. Returns 0.
    virtual ErrorCode SetCallbacks(ProgressCallback progress, RecoverCallback recover, void* user,
                                   int scale) = 0;
    // Slot 3. An empty `existingLog` starts a new scan log and scans; a log name reopens that log
    // without touching the disk.
    virtual ErrorCode Scan(std::string_view existingLog) = 0;
    // Slot 4. Children of a folder (null with depth 0 = the root), sorted. err::kInvalidParameter
    // for null with depth != 0.
    virtual ErrorCode ListChildren(const FoundFile* folder, int depth,
                                   std::vector<FoundFile>* out) = 0;
    // Slot 5. Files (not folders) in the folder's whole subtree.
    virtual ErrorCode CountFiles(const FoundFile* folder, int depth, int* count) = 0;
    // Slot 6. Records (files and folders) in the engine's scan log; 0 before a scan.
    virtual uint64_t GetItemCount() = 0;
    // Slot 7. Path of the folders above an item, root first, each name followed by "/".
    virtual ErrorCode GetFolderPath(const FoundFile* item, std::string* path) = 0;
    // Slot 8. Copies a file, or a folder with everything below it, to `target`.
    // `outputSeparators` is CountSeparators of the user's output folder.
    virtual ErrorCode Recover(const FoundFile* item, const std::filesystem::path& target,
                              int outputSeparators) = 0;
    // Slot 9. Next unallocated run at or after *sector (relative to the partition): moves *sector
    // to its start and sets *length. Returns 1; engines without an allocation map return 0.
    virtual int NextFreeExtent(uint64_t* sector, uint64_t* length) = 0;
    // Slot 10. Stores the callback of `FindByType`. Returns 0.
    virtual ErrorCode SetFindCallback(PercentCallback callback, void* user) = 0;
    // Slot 11. File records whose extension is in `typeFilter` ("*.bmp|*.gif|*.jpg", possibly with
    // the other-files keyword).
    virtual ErrorCode FindByType(std::string_view typeFilter, std::vector<FoundFile>* out) = 0;
    // Slot 12. Builds the map of allocated space that `NextFreeExtent` walks. 0 on success.
    virtual ErrorCode BuildAllocationMap() = 0;
    // Slot 13. Extracts a file for preview, either into a temporary file whose path is returned in
    // *path or into `buffer`; *byteCount is the number of bytes placed in the buffer.
    virtual ErrorCode ExtractForPreview(const FoundFile* item, std::string* path,
                                        std::span<uint8_t> buffer, size_t* byteCount,
                                        PercentCallback callback, void* user) = 0;
    // Slot 14.
    virtual ~IFileRecoveryParse() = default;
};

// SetCallbacks only stores what it is given and returns 0 in every engine: code that hands
// callbacks on to an engine calls this rather than looking at that 0 each time.
inline void StoreCallbacks(IFileRecoveryParse& engine, ProgressCallback progress,
                           RecoverCallback recover, void* user, int scale) {
    static_cast<void>(engine.SetCallbacks(progress, recover, user, scale));
}

}  // namespace torvane
