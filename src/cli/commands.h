// The commands of torvane-cli; each returns the process exit status.
#pragma once

#include "cli/command_line.h"

namespace torvane::cli {

int RunInfo(const CommandLine& line);
int RunScan(const CommandLine& line);
int RunList(const CommandLine& line);
int RunRecover(const CommandLine& line);
int RunDisks(const CommandLine& line);
int RunImage(const CommandLine& line);
int RunScans(const CommandLine& line);

}  // namespace torvane::cli
