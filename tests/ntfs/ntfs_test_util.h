// Helpers shared by the NTFS engine tests: recording the callbacks an engine makes.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "engine/recovery_engine.h"
#include "support/engine_tree.h"

namespace torvane::testing {

// Collects the recover and percent callbacks an engine makes; `cancelAt` makes the recover
// callback return RESULT_CANCELLED on its n-th call (1-based, 0 = never).
struct CallbackLog {
    struct Call {
        int progress;
        ErrorCode code;
        std::string target;
    };
    std::vector<Call> calls;
    int cancelAt = 0;

    static int Recover(void* user, int progress, int scale, ErrorCode code, const char* target);
    static int Percent(void* user, int percent, ErrorCode code);
    std::vector<int> Progresses() const;
};

}  // namespace torvane::testing
