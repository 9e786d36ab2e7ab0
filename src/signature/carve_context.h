// The process-wide state shared by the detectors and the length rules of carving.
//
// Identification, measurement and content checks all run on the one worker thread of the scan,
// recovery or preview in progress, so the context is a single object without a lock. Each
// `IdentifyAndMeasure` and `ContentMatchesExtension` overwrites the sector size, the source and
// the LBAs; the stream modes carry over from one call to the next; the transport-stream range
// list only grows until the deep engine empties it at the start of a sweep.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "disk/sector_source.h"
#include "engine/recovery_engine.h"

namespace torvane {

// Which question the detectors are answering right now. Only identification for carving
// differs: there a full compound-file signature is left to the document rows (see
// compound_file.cpp).
enum class DetectionPass { kBoundary, kIdentify, kContentCheck };

// Sector sizes the carving entry points accept; a chunk of the length scans holds at least one.
inline constexpr int kMaxSectorSize = 65536;

// One measured transport stream: its first and last sector.
struct LbaRange {
    uint64_t first = 0;
    uint64_t last = 0;
};

class CarveContext {
  public:
    static CarveContext& Instance();

    CarveContext(const CarveContext&) = delete;
    CarveContext& operator=(const CarveContext&) = delete;

    // Copies the carving engine's progress callback in.
    void SetCallbacks(ProgressCallback callback, void* user, int scale);
    // Back to the state at program start (for tests).
    void Reset();

    // The 64 KiB buffer the length rules read their chunks into.
    std::span<uint8_t> Scratch();
    // Frees the scratch buffer once no recovery engine is left; the next use makes it again.
    void ReleaseScratch();
    // A buffer of at least `bytes` for detectors that read further sectors. Separate from the
    // scratch buffer because detectors run inside the boundary test of a length scan.
    std::span<uint8_t> DetectorBuffer(size_t bytes);

    // Reads `count` sectors at `lba` of the current source with the current sector size.
    // False when there is no source, the read is refused or fails, or `buffer` is too small.
    bool Read(uint64_t lba, uint64_t count, std::span<uint8_t> buffer);

    // An engine that goes away takes its source with it: the detectors must not keep it.
    void ForgetSource(const SectorSource* gone) {
        if (source == gone)
            source = nullptr;
    }

    void AddTransportStream(LbaRange range) { transportStreams.push_back(range); }
    bool InTransportStream(uint64_t lba) const;
    void ClearTransportStreams() { transportStreams.clear(); }

    int sectorSize = 512;
    SectorSource* source = nullptr;
    uint64_t startLba = 0;
    uint64_t currentLba = 0;

    bool tsMode = true;
    bool mtsMode = false;
    DetectionPass pass = DetectionPass::kBoundary;
    std::vector<LbaRange> transportStreams;

    // Progress numbers handed in by the caller of IdentifyAndMeasure.
    uint64_t sectorsDone = 0;
    uint64_t sectorsTotal = 0;
    uint64_t secondsLeft = 0;
    uint64_t filesFound = 0;

    ProgressCallback progress = nullptr;
    void* progressUser = nullptr;
    int progressScale = 100;
    int lastCallbackResult = 0;

  private:
    CarveContext() = default;

    std::vector<uint8_t> scratch_;
    std::vector<uint8_t> detectorBuffer_;
};

}  // namespace torvane
