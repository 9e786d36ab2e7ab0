// Runs a converter (catdoc, xls2csv) and captures what it prints, for the document views.
//
// The program is started without a shell from an argument vector, with standard input on
// /dev/null and standard error discarded. It is killed by its process id (and reaped) when it
// runs past the deadline or prints more than the byte bound, so a hung or hostile document
// never holds the preview.
#pragma once

#include <string>
#include <vector>

#include "platform/error.h"
#include "preview/deadline.h"

namespace torvane::preview {

struct OutsideProgramResult {
    std::string output;      // standard output, at most the byte bound
    int exitStatus = -1;     // the exit code, or -1 when it was killed or died of a signal
    bool truncated = false;  // it printed more than the bound and was stopped
};

// Runs argv[0] (searched in PATH) with the rest as its arguments. 0 once the program ran and
// ended (whatever its exit code); 87 when it cannot be started (missing program) or argv is
// empty; 1460 (timeout) when it ran over the deadline. With truncated set the result is 0 and
// the output holds the first `maxBytes` bytes.
ErrorCode RunOutsideProgram(const std::vector<std::string>& argv, const Deadline& deadline,
                            size_t maxBytes, OutsideProgramResult* result);

}  // namespace torvane::preview
