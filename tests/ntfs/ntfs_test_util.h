// Helpers shared by the NTFS engine tests: walking an engine's folder tree and recording the
// callbacks it makes.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "engine/recovery_engine.h"

namespace torvane::testing {

// Every item below the root, by its path ("/Users/a.txt", folders too), found by listing each
// folder at its depth as a front end does.
std::map<std::string, FoundFile> ListTree(IFileRecoveryParse& engine);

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
