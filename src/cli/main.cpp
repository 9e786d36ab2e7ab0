// torvane-cli: the command-line front end. Parses the command line and hands over to the command.
#include <cstdio>
#include <string>

#include "cli/command_line.h"
#include "cli/commands.h"
#include "cli/interrupt.h"
#include "cli/outcome.h"

#ifndef TORVANE_VERSION
// Used when the build defines no version.
#define TORVANE_VERSION "unknown"
#endif

int main(int argc, char** argv) {
    using namespace torvane::cli;
    CommandLine line;
    std::string error;
    switch (ParseCommandLine(argc, argv, &line, &error)) {
        case ParseResult::kHelp: PrintCommandHelp(line.helpTopic, stdout); return 0;
        case ParseResult::kVersion: std::printf("torvane-cli %s\n", TORVANE_VERSION); return 0;
        case ParseResult::kError: PrintError(error); return 1;
        case ParseResult::kRun: break;
    }
    InstallInterruptHandlers();
    switch (line.command) {
        case Command::kInfo: return RunInfo(line);
        case Command::kScan: return RunScan(line);
        case Command::kList: return RunList(line);
        case Command::kRecover: return RunRecover(line);
        case Command::kDisks: return RunDisks(line);
        case Command::kImage: return RunImage(line);
        case Command::kScans: return RunScans(line);
        case Command::kHelp: break;
        case Command::kNone: break;
    }
    return 1;
}
