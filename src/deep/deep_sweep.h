// The sweep of a deep scan: the areas of a volume read in 64 KiB pieces, each piece handed to the
// sector dispatcher, with progress, the time left and regular checkpoints.
//
// Progress goes to the scan's callback after every piece as (sectors done x 100 / total + 10)
// under the engine's scale of 90, so the bar runs from 9 % to 99 % while the fast phase before
// it filled 0 to 9 %. The time left is worked out at most every 5 seconds from the speed so far.
// A checkpoint (the parts' logs flushed and the position registered) is taken at the start and
// every few seconds after, so that even a killed process leaves a scan that can be resumed; a
// checkpoint that fails stops the sweep with its error.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

#include "deep/sector_dispatcher.h"
#include "deep/sweep_areas.h"
#include "deep/sweep_progress_gate.h"
#include "disk/sector_source.h"
#include "engine/recovery_engine.h"
#include "results/resume_entry.h"

namespace torvane {

inline constexpr std::chrono::milliseconds kDefaultCheckpointInterval{10'000};

struct SweepSetup {
    DispatchParts parts;
    // What the pieces are read from, on the reader thread; may be parts.source itself.
    SectorSource* pieceSource = nullptr;
    int bytesPerSector = 512;
    uint64_t partitionStart = 0;
    const SweepAreas* areas = nullptr;
    // Where a registered scan stopped; its area is swept first, from where it stood.
    std::optional<SweepState> resumeAt;

    ProgressCallback progress = nullptr;
    void* user = nullptr;
    int scale = 90;
    // The carving engine's reports pass through it; given the sweep's position at every piece.
    SweepProgressGate* carveGate = nullptr;
    // The found count shown with the progress: every part's records.
    std::function<uint64_t()> itemCount;
    // Makes the sweep position durable. Called at the start and then every checkpointInterval
    // (and never more often than about 20 times its own cost; an interval of 0 calls it after
    // every piece). A non-zero result (the logs could not be written) ends the sweep with it.
    std::function<ErrorCode(const SweepState&)> checkpoint;
    std::chrono::milliseconds checkpointInterval = kDefaultCheckpointInterval;
    // Asked when a piece does not arrive whole: a non-zero result (the source changed size)
    // ends the sweep with it, at that piece.
    std::function<ErrorCode()> sourceCheck;
    // When the scan began (the fast phase included), for the time left.
    std::chrono::steady_clock::time_point scanStart = std::chrono::steady_clock::now();
};

// Runs the sweep. 0 when it reached the end (*state then has extentLength 0 and extentStart
// past the last area), else the non-zero value a callback or the checkpoint returned (*state is
// where the sweep stopped, ready to be resumed once its logs are written).
ErrorCode RunDeepSweep(const SweepSetup& setup, SweepState* state);

}  // namespace torvane
