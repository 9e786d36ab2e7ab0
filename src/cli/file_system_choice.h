// The file system a scan reads where the signatures of two match: such a volume is not guessed
// at; --fs names the kind, and a --fs the volume does not hold is refused. A fast scan of an ext
// volume, which finds nothing, is told so.
#pragma once

#include "cli/command_line.h"
#include "cli/outcome.h"

namespace torvane::cli {

// kDone when the source may be scanned as the command line asks; otherwise the message is
// printed and kFailed returned. A source that cannot be resolved passes: opening it says why.
Outcome CheckFileSystemChoice(const CommandLine& line);

}  // namespace torvane::cli
