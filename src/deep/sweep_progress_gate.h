// Keeps the bar from running ahead of the sweep while the carving engine measures a file.
//
// The carving engine counts the sectors a measurement reads as done, as if the sweep would skip
// them all afterwards. The sweep moves on by the file's length, though, only within its own area
// (a file may reach into allocated space or past the last area), and by one sector when the
// measurement finds no file after reading far: the bar would go back at its next report. The gate
// holds the progress at the sweep's own position; the counts stay what the carving engine read,
// and a long measurement still reports (and can be cancelled).
#pragma once

#include <cstdint>

#include "engine/recovery_engine.h"

namespace torvane {

class SweepProgressGate {
  public:
    // Where the reports go on to.
    void Forward(ProgressCallback progress, void* user) { progress_ = progress, user_ = user; }
    // The sweep's position in sectors, which the progress may not pass until the next call.
    void Limit(uint64_t done) { limit_ = done; }

    // A ProgressCallback; `user` is the gate.
    static int Callback(void* user, int progress, int scale, int secondsLeft, uint64_t done,
                        uint64_t total, uint64_t found, int reserved);

  private:
    ProgressCallback progress_ = nullptr;
    void* user_ = nullptr;
    uint64_t limit_ = UINT64_MAX;
};

}  // namespace torvane
