// Benchmarks time only calls that worked: a result code other than 0 ends the run with a message
// naming the call, rather than timing a failure as if it were the work.
#pragma once

#include <cstdio>
#include <cstdlib>

#include "platform/error.h"

namespace torvane::bench {

inline void Check(ErrorCode code, const char* call) {
    if (code != err::kSuccess) {
        std::fprintf(stderr, "%s failed with error %d (%s)\n", call, static_cast<int>(code),
                     ErrorText(code).c_str());
        std::exit(EXIT_FAILURE);
    }
}

}  // namespace torvane::bench
