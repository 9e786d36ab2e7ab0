/*
 * Appends each callback to the log passed as `user`, which must therefore point to a CallbackLog.
 */
#include "ntfs/ntfs_test_util.h"

namespace torvane::testing {

int CallbackLog::Recover(void* user, int progress, int, ErrorCode code, const char* target) {
    auto* log = static_cast<CallbackLog*>(user);
    log->calls.push_back({progress, code, target});
    // The call is logged before this test, so cancelAt = 1 cancels with one entry already in
    // `calls`.
    if (log->cancelAt != 0 && static_cast<int>(log->calls.size()) == log->cancelAt)
        return RESULT_CANCELLED;
    return 0;
}

int CallbackLog::Percent(void* user, int percent, ErrorCode code) {
    auto* log = static_cast<CallbackLog*>(user);
    log->calls.push_back({percent, code, ""});
    return 0;
}

std::vector<int> CallbackLog::Progresses() const {
    std::vector<int> out;
    for (const Call& c : calls)
        out.push_back(c.progress);
    return out;
}

}  // namespace torvane::testing
