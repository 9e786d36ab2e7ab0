// The callbacks an engine was given, and the calls that report through them.
//
// Every engine keeps one `EngineCallbacks` from `SetCallbacks`. The helpers treat a missing
// callback as "carry on" and return the callback's value otherwise, so engine loops read as
//     if (int stop = callbacks.Progress(...)) return stop;
#pragma once

#include <cstdint>
#include <string>

#include "engine/recovery_engine.h"

namespace torvane {

struct EngineCallbacks {
    ProgressCallback progress = nullptr;
    RecoverCallback recover = nullptr;
    void* user = nullptr;
    int scale = 100;

    PercentCallback percent = nullptr;
    void* percentUser = nullptr;

    void Set(ProgressCallback p, RecoverCallback r, void* u, int s) {
        progress = p, recover = r, user = u, scale = s;
    }
    void SetFind(PercentCallback p, void* u) { percent = p, percentUser = u; }

    int Progress(int value, int secondsLeft = -1, uint64_t done = 0, uint64_t total = 0,
                 uint64_t found = 0) const {
        return progress ? progress(user, value, scale, secondsLeft, done, total, found, 0) : 0;
    }
    int Recovered(int value, ErrorCode code, const std::string& target) const {
        return recover ? recover(user, value, scale, code, target.c_str()) : 0;
    }
    int Percent(int value, ErrorCode code = 0) const {
        return percent ? percent(percentUser, value, code) : 0;
    }
};

// `done` as a percentage of `total`; 100 for a total of 0.
inline int PercentOf(uint64_t done, uint64_t total) {
    return total == 0 ? 100 : static_cast<int>(done * 100 / total);
}

// Calls a percent callback that came as an argument (as `ExtractForPreview` takes it).
inline int ReportPercent(PercentCallback callback, void* user, int value, ErrorCode code = 0) {
    return callback ? callback(user, value, code) : 0;
}

}  // namespace torvane
