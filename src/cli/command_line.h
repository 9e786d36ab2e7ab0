// The command line of torvane-cli: a command, its source (and target) and the options of that
// command.
#pragma once

#include <cstdio>
#include <string>

#include "workflow/file_selection.h"

namespace torvane::cli {

enum class Command { kNone, kInfo, kScan, kList, kRecover, kDisks, kImage, kScans, kHelp };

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
    // list and recover: --name, --path, --min-size, --max-size, --deleted-only, --from-list.
    workflow::FileSelection selection;
    std::string fromList;       // recover --from-list FILE
    bool keepPaths = false;     // recover --keep-paths
    bool keepTimes = true;      // recover --no-times turns it off
    bool keepPartial = false;   // recover --keep-partial
    bool bytes = false;         // list --bytes
    bool rescan = false;        // --rescan: a kept deep scan of the source is replaced
    std::string mapFile;        // --map FILE: the rescue map of an image
    bool noMap = false;         // --no-map: not even the map beside the image
    std::string dropScan;       // scans --drop ID
    bool dropAllScans = false;  // scans --drop-all
    // help COMMAND, or COMMAND --help: the command whose help is shown (kNone for all).
    Command helpTopic = Command::kNone;
};

// The most --retries takes: each retry reads every bad sector once more.
inline constexpr int kMaxRetries = 1000;

enum class ParseResult { kRun, kHelp, kVersion, kError };

// Parses with getopt_long (options may come before or after the command and the source).
// On kError, `error` holds the message.
ParseResult ParseCommandLine(int argc, char** argv, CommandLine* out, std::string* error);

void PrintUsage(FILE* out);
// The help of one command; PrintUsage for kNone.
void PrintCommandHelp(Command command, FILE* out);
// The name a command is typed as ("recover"), "" for kNone.
const char* CommandName(Command command);

}  // namespace torvane::cli
