// A rescue copy of a failing disk into an image: everything readable first, the unreadable
// areas narrowed down afterwards, and a map that lets an interrupted copy continue.
//
// The passes, each only over what the ones before left:
//   1. forward in large pieces; a failed piece is marked non-trimmed and the copy skips ahead
//      (doubling the skip while reads keep failing) so that a bad area costs few slow reads;
//   2. the skipped areas, in large pieces from both of their ends inward;
//   3. trimming: each failed piece is read sector by sector from both of its edges until a
//      sector fails; what lies between those is left non-scraped;
//   4. scraping: the non-scraped sectors one by one; those that fail are bad sectors;
//   5. `retries` more reads of each bad sector.
// Good data is written at its own offset of the image; unreadable sectors stay holes (zeros).
// The map is saved (atomically) every `mapIntervalMs`, at a cancel and at the end, after the
// image is flushed, so it never calls data copied that could still be lost.
//
// No Qt here: the window drives the same copy through `RescueCallbacks`.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "disk/sector_source.h"
#include "imaging/rescue_map.h"
#include "platform/error.h"

namespace torvane {

// What a progress display shows.
struct RescueProgress {
    uint64_t totalBytes = 0;
    uint64_t finishedBytes = 0;        // copied, this run and earlier ones
    uint64_t nonTriedBytes = 0;        // not read yet
    uint64_t pendingBytes = 0;         // failed pieces not yet narrowed down (non-trimmed/-scraped)
    uint64_t badBytes = 0;             // bad sectors
    uint64_t errorAreas = 0;           // blocks that failed: non-trimmed, non-scraped or bad
    uint64_t readErrors = 0;           // failed reads this run
    double currentBytesPerSecond = 0;  // over the last few seconds
    double averageBytesPerSecond = 0;  // over this run
    uint64_t msSinceGoodRead = 0;
    int64_t secondsLeft = -1;  // -1 while there is no estimate
    uint64_t position = 0;     // the byte being read
    int pass = 1;
    bool finished = false;  // the last report of the copy
};

struct RescueCallbacks {
    void* user = nullptr;
    // Called at most every `progressIntervalMs` and once at the end; may be null.
    void (*progress)(void* user, const RescueProgress& progress) = nullptr;
    // Asked after every read; true stops the copy (the map is saved, the result is kCancelled).
    bool (*cancelled)(void* user) = nullptr;
};

// Direct reads get no readahead, so they need large requests to keep a disk streaming; buffered
// reads are read ahead by the kernel, and small pieces stay in the processor's caches.
inline constexpr uint64_t kDirectPieceBytes = uint64_t{1} << 20;
inline constexpr uint64_t kBufferedPieceBytes = uint64_t{64} << 10;

struct RescueOptions {
    uint32_t sectorSize = 512;
    uint64_t pieceBytes = kDirectPieceBytes;  // a multiple of sectorSize
    uint64_t firstSkipBytes = uint64_t{64} << 10;
    int retries = 0;
    uint64_t mapIntervalMs = 5000;
    uint64_t progressIntervalMs = 250;
    std::string program = "torvane-cli";  // named in the map
    uint64_t (*clockMs)() = nullptr;      // a steady clock; tests substitute their own
};

// Copies bytes [sourceOffset, sourceOffset + map->size()) of `source` to `imageFd` (byte k of the
// range at offset k) as far as `map` says they are not finished yet, updating `map` and saving
// it to `mapPath`. The image must already be map->size() bytes long. Returns 0 when the passes
// are done (bad sectors may remain: see the map), err::kCancelled on a cancel, or the error of a
// failed write, map save or a source that stopped answering (a read error other than a bad
// sector); the map is saved in each case.
ErrorCode RunRescueCopy(SectorDevice& source, uint64_t sourceOffset, int imageFd, RescueMap* map,
                        const std::filesystem::path& mapPath, const RescueOptions& options,
                        const RescueCallbacks& callbacks);

// The progress values of a map, without rates.
RescueProgress ProgressOfMap(const RescueMap& map);

// Opens a disk, partition node or image file for rescue reads: a block device with O_DIRECT
// where it allows it (so that a failing read costs one request, not a readahead window that the
// kernel retries), falling back to buffered reads. Callers pass buffers aligned to 4096 bytes.
// `readsDirect` (when given) tells which: pick kDirectPieceBytes or kBufferedPieceBytes by it.
ErrorCode OpenRescueSource(const std::filesystem::path& path, std::unique_ptr<SectorDevice>* out,
                           bool* readsDirect = nullptr);

}  // namespace torvane
