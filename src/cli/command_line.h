// The command line of torvane-cli: a command, its source (and target) and the options of that
// command.
#pragma once

#include <cstdio>
#include <string>

namespace torvane::cli {

enum class Command { kNone, kInfo, kScan, kList, kRecover, kDisks, kImage };

// What a deep command does with an unfinished deep scan of the same, unchanged source.
enum class ResumeChoice { kAsk, kResume, kDiscard };

struct CommandLine {
    Command command = Command::kNone;
    std::string source;
    std::string filter;  // the type-search filter, from --types, --filter or the default
    bool tree = false;
    bool json = false;
    std::string targetFolder;  // --to
    bool force = false;
    // --deep: the deep engine, which also sweeps the free space for lost folders, lost file
    // records and files known by their content.
    bool deep = false;
    ResumeChoice resume = ResumeChoice::kAsk;  // --resume / --no-resume
    std::string fileSystem;                    // --fs: "ntfs", "fat" or "" (not given)
    bool all = false;                          // disks --all
    std::string imageTarget;                   // image: the file to write
    bool overwrite = false;                    // image --overwrite
    bool rescue = false;                       // image --rescue
    int retries = 0;                           // image --retries N
    bool retriesGiven = false;
};

// The most --retries takes: each retry reads every bad sector once more.
inline constexpr int kMaxRetries = 1000;

enum class ParseResult { kRun, kHelp, kVersion, kError };

// Parses with getopt_long (options may come before or after the command and the source).
// On kError, `error` holds the message.
ParseResult ParseCommandLine(int argc, char** argv, CommandLine* out, std::string* error);

void PrintUsage(FILE* out);

}  // namespace torvane::cli
