#include "deep/sweep_progress_gate.h"

#include <algorithm>

namespace torvane {

int SweepProgressGate::Callback(void* user, int progress, int scale, int secondsLeft, uint64_t done,
                                uint64_t total, uint64_t found, int reserved) {
    const auto* gate = static_cast<const SweepProgressGate*>(user);
    if (gate->progress_ == nullptr)
        return 0;
    // The sweep's own measure of its position: sectors done as a percentage, 10 above.
    if (total > 0 && gate->limit_ != UINT64_MAX) {
        const uint64_t sweep = std::min(gate->limit_, total) * 100 / total + 10;
        progress = std::min(progress, static_cast<int>(sweep));
    }
    return gate->progress_(gate->user_, progress, scale, secondsLeft, done, total, found, reserved);
}

}  // namespace torvane
