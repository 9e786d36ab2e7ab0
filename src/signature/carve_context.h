// The state shared by the detectors and the length rules of one carving engine.
//
// Each carving engine owns one context and hands it to every identification, boundary test and
// length rule it runs, so two engines in one process never see each other's source, stream
// modes, measured streams, buffers or progress callback. Identification, measurement and
// content checks of one engine run on its one worker thread, so the context has no lock. Each
// `IdentifyAndMeasure` overwrites the sector size, the source and the LBAs; the stream modes
// carry over from one call to the next; the transport-stream range list only grows until the
// engine's owner empties it at the start of a sweep.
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
    CarveContext() = default;
    CarveContext(const CarveContext&) = delete;
    CarveContext& operator=(const CarveContext&) = delete;

    // Copies the carving engine's progress callback in.
    void SetCallbacks(ProgressCallback callback, void* user, int scale);

    // The 64 KiB buffer the length rules read their chunks into; made on first use and freed
    // with the context.
    std::span<uint8_t> Scratch();
    // A buffer of at least `bytes` for detectors that read further sectors. Separate from the
    // scratch buffer because detectors run inside the boundary test of a length scan.
    std::span<uint8_t> DetectorBuffer(size_t bytes);
    // A buffer of at least `bytes` for the structure walks (file_window.h). Separate from the
    // other two because a walk may run boundary tests, which run detectors.
    std::span<uint8_t> WalkBuffer(size_t bytes);

    // The sector size as an unsigned count, within 1 and kMaxSectorSize (the carving entry
    // points let no other size reach a read).
    uint64_t SectorBytes() const;

    // Reads `count` sectors at `lba` of the current source with the current sector size.
    // False when there is no source, the read is refused or fails, or `buffer` is too small.
    bool Read(uint64_t lba, uint64_t count, std::span<uint8_t> buffer);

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
    std::vector<uint8_t> scratch_;
    std::vector<uint8_t> detectorBuffer_;
    std::vector<uint8_t> walkBuffer_;
};

}  // namespace torvane
