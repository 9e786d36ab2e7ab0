#include "cli/command_line.h"

#include <getopt.h>

#include <string_view>
#include <vector>

#include "cli/size_text.h"
#include "cli/type_choice.h"
#include "disk/sysfs.h"

namespace torvane::cli {
namespace {

enum OptionId {
    kTypes = 256,
    kFilter,
    kTree,
    kJson,
    kTo,
    kForce,
    kAll,
    kOverwrite,
    kRescue,
    kRetries,
    kDeep,
    kResume,
    kNoResume,
    kName,
    kPath,
    kMinSize,
    kMaxSize,
    kDeletedOnly,
    kFromList,
    kKeepPaths,
    kNoTimes,
    kKeepPartial,
    kBytes,
    kRescan,
    kDrop,
    kDropAll,
    kMap,
    kNoMap
};
// The kind of file system to read where two claim a volume.
constexpr int kFileSystem = 300;

Command CommandNamed(std::string_view name) {
    if (name == "info")
        return Command::kInfo;
    if (name == "scan")
        return Command::kScan;
    if (name == "list")
        return Command::kList;
    if (name == "recover")
        return Command::kRecover;
    if (name == "disks")
        return Command::kDisks;
    if (name == "image")
        return Command::kImage;
    if (name == "scans")
        return Command::kScans;
    if (name == "help")
        return Command::kHelp;
    return Command::kNone;
}

// Which options each command takes.
bool Accepts(Command command, int option) {
    if (option == kFileSystem)
        return command == Command::kScan || command == Command::kList ||
               command == Command::kRecover;
    if (command == Command::kInfo && option == kJson)
        return true;
    switch (option) {
        case kTypes:
        case kFilter: return command == Command::kList || command == Command::kRecover;
        case kTree: return command == Command::kList;
        case kJson: return command == Command::kList || command == Command::kDisks;
        case kTo:
        case kForce: return command == Command::kRecover;
        case kAll:
            return command == Command::kDisks || command == Command::kList ||
                   command == Command::kRecover;
        case kName:
        case kPath:
        case kMinSize:
        case kMaxSize:
        case kDeletedOnly: return command == Command::kList || command == Command::kRecover;
        case kFromList:
        case kKeepPaths:
        case kNoTimes:
        case kKeepPartial: return command == Command::kRecover;
        case kBytes: return command == Command::kList;
        case kRescan:
            return command == Command::kScan || command == Command::kList ||
                   command == Command::kRecover;
        case kDrop:
        case kDropAll: return command == Command::kScans;
        case kOverwrite:
        case kRescue:
        case kRetries: return command == Command::kImage;
        case kDeep:
        case kResume:
        case kNoResume:
        case kMap:
        case kNoMap:
            return command == Command::kScan || command == Command::kList ||
                   command == Command::kRecover;
        default: return false;
    }
}

const char* OptionName(int option) {
    if (option == kFileSystem)
        return "--fs";
    switch (option) {
        case kTypes: return "--types";
        case kFilter: return "--filter";
        case kTree: return "--tree";
        case kJson: return "--json";
        case kTo: return "--to";
        case kForce: return "--force";
        case kAll: return "--all";
        case kOverwrite: return "--overwrite";
        case kRescue: return "--rescue";
        case kRetries: return "--retries";
        case kDeep: return "--deep";
        case kResume: return "--resume";
        case kNoResume: return "--no-resume";
        case kName: return "--name";
        case kPath: return "--path";
        case kMinSize: return "--min-size";
        case kMaxSize: return "--max-size";
        case kDeletedOnly: return "--deleted-only";
        case kFromList: return "--from-list";
        case kKeepPaths: return "--keep-paths";
        case kNoTimes: return "--no-times";
        case kKeepPartial: return "--keep-partial";
        case kBytes: return "--bytes";
        case kRescan: return "--rescan";
        case kDrop: return "--drop";
        case kDropAll: return "--drop-all";
        case kMap: return "--map";
        case kNoMap: return "--no-map";
        default: return "?";
    }
}

}  // namespace

void PrintUsage(FILE* out) {
    std::fputs(
        "Usage: torvane-cli COMMAND SOURCE [OPTIONS]\n"
        "       torvane-cli disks [--all] [--json]\n"
        "       torvane-cli image SOURCE TARGET.img [--overwrite] [--rescue [--retries N]]\n"
        "\n"
        "Finds deleted files on a FAT or NTFS partition or disk image and copies them out.\n"
        "SOURCE is an image file or a block device (/dev/sdb1, /dev/nvme0n1p2, /dev/loop0p1, "
        "...),\n"
        "disk:N for the whole disk N of 'torvane-cli disks --all', or disk:N:START:COUNT for\n"
        "COUNT sectors of disk N from sector START (in the disk's own sectors); it is only ever\n"
        "read, never written.\n"
        "\n"
        "Commands (each of scan, list and recover also takes the deep-scan options below):\n"
        "  info SOURCE              print the size of SOURCE and the file system its first sector\n"
        "                           names\n"
        "      --json               the same as JSON Lines: the source, then one object per\n"
        "                           partition\n"
        "  scan SOURCE              scan for deleted files, print the count of each category and\n"
        "                           keep the scan log (its folder is printed)\n"
        "  list SOURCE              scan and list the files found, grouped by category and type\n"
        "      --types LIST         only these categories, comma-separated: photo, audio, video,\n"
        "                           document, archive, other\n"
        "      --filter PATTERNS    only these extensions, e.g. '*.jpg|*.png'\n"
        "      --tree               print the folder tree instead (deleted folders included)\n"
        "      --json               one JSON object per line and file (JSON Lines)\n"
        "      --name GLOB, --path GLOB, --min-size SIZE, --max-size SIZE, --deleted-only\n"
        "                           only the files that match (see torvane-cli help list)\n"
        "      --bytes              sizes in bytes instead of KB, MB, GB\n"
        "  recover SOURCE --to DIR  scan and copy the files found to DIR/<category>/<name>\n"
        "      --types, --filter    as for list, and the other options that pick files\n"
        "      --keep-paths         copy into the folder tree the file system had instead\n"
        "      --from-list FILE     exactly the files of FILE, written by list --json\n"
        "      --keep-partial       keep what was written of a file that could not be finished\n"
        "      --no-times           do not give the copies the files' last-write times\n"
        "      --force              write to DIR even when it lies on the device being recovered\n"
        "                           from (this can overwrite the very files being recovered)\n"
        "  disks                    list the partitions, unpartitioned areas and whole disks of\n"
        "                           external disks, with the SOURCE to give for each\n"
        "      --all                list every disk, internal ones too\n"
        "      --json               one JSON object per line and record (JSON Lines)\n"
        "  image SOURCE TARGET      copy a partition or disk (not an image file), sector by\n"
        "                           sector, into the image file TARGET; an unreadable sector\n"
        "                           stops the copy and keeps what was copied, Ctrl-C deletes it\n"
        "                           (unless --rescue)\n"
        "      --overwrite          replace TARGET when it exists\n"
        "      --rescue             for a failing disk: copy everything readable first, skip\n"
        "                           what fails (written as zeros), then narrow the unreadable\n"
        "                           areas down to single sectors; TARGET.map records what was\n"
        "                           copied (GNU ddrescue's mapfile format), Ctrl-C keeps image\n"
        "                           and map, and the same command continues them\n"
        "      --retries N          with --rescue: read the unreadable sectors N more times\n"
        "  scans                    list the kept scans; --drop ID or --drop-all deletes them\n"
        "  help COMMAND             the options of one command (also COMMAND --help)\n"
        "\n"
        "Deep scans:\n"
        "      --deep               also sweep the free space (the whole source when its file\n"
        "                           system is gone) for lost folders, lost NTFS file records and\n"
        "                           files known by their content; finds files of formatted or\n"
        "                           damaged volumes, live ones included (list marks each file\n"
        "                           deleted or live). Carved files are named <sector>.<ext>\n"
        "                           after the sector they start at\n"
        "      --resume             continue an unfinished deep scan of the same, unchanged\n"
        "                           source (interrupted with Ctrl-C, or killed)\n"
        "      --no-resume          discard such a scan and start over\n"
        "      --rescan             scan afresh, replacing a kept finished scan\n"
        "                           Without either, a terminal is asked; otherwise it resumes.\n"
        "\n"
        "A partition of a whole-disk image is SOURCE too: IMAGE@N is its partition N as info\n"
        "lists them, IMAGE@START:COUNT COUNT sectors of it from sector START (a file whose name\n"
        "holds \"@\" is still that file). --fs ntfs or --fs fat (scan, list, recover) says which\n"
        "file system to read where the signatures of two match.\n"
        "\n"
        "Rescued images (scan, list and recover of an image file):\n"
        "      --map FILE           the image's rescue map (ddrescue's mapfile format); found as\n"
        "                           IMAGE.map beside the image without it. Areas it does not\n"
        "                           record as copied are unreadable: files whose data lies\n"
        "                           there are named as such\n"
        "      --no-map             ignore a map beside the image\n"
        "\n"
        "Options:\n"
        "  -h, --help      show this help and exit\n"
        "  -V, --version   show the version and exit\n"
        "\n"
        "Exit status: 0 on success; 1 on an error, or when recover could not copy some files;\n"
        "130 when interrupted with Ctrl-C (143 for SIGTERM). Scan logs are kept below\n"
        "$XDG_DATA_HOME/QuillonTorvane/ScanLog (~/.local/share when unset); a fast list or\n"
        "recover deletes its log at the end. A deep scan is kept until 'torvane-cli scans\n"
        "--drop' deletes it: the next command with --deep on the same, unchanged source uses\n"
        "it again, or continues it when it was interrupted. 'man torvane-cli' tells more.\n",
        out);
}

ParseResult ParseCommandLine(int argc, char** argv, CommandLine* out, std::string* error) {
    static const option kOptions[] = {{"help", no_argument, nullptr, 'h'},
                                      {"version", no_argument, nullptr, 'V'},
                                      {"types", required_argument, nullptr, kTypes},
                                      {"filter", required_argument, nullptr, kFilter},
                                      {"tree", no_argument, nullptr, kTree},
                                      {"json", no_argument, nullptr, kJson},
                                      {"to", required_argument, nullptr, kTo},
                                      {"force", no_argument, nullptr, kForce},
                                      {"all", no_argument, nullptr, kAll},
                                      {"overwrite", no_argument, nullptr, kOverwrite},
                                      {"rescue", no_argument, nullptr, kRescue},
                                      {"retries", required_argument, nullptr, kRetries},
                                      {"deep", no_argument, nullptr, kDeep},
                                      {"resume", no_argument, nullptr, kResume},
                                      {"no-resume", no_argument, nullptr, kNoResume},
                                      {"fs", required_argument, nullptr, kFileSystem},
                                      {"name", required_argument, nullptr, kName},
                                      {"path", required_argument, nullptr, kPath},
                                      {"min-size", required_argument, nullptr, kMinSize},
                                      {"max-size", required_argument, nullptr, kMaxSize},
                                      {"deleted-only", no_argument, nullptr, kDeletedOnly},
                                      {"from-list", required_argument, nullptr, kFromList},
                                      {"keep-paths", no_argument, nullptr, kKeepPaths},
                                      {"no-times", no_argument, nullptr, kNoTimes},
                                      {"keep-partial", no_argument, nullptr, kKeepPartial},
                                      {"bytes", no_argument, nullptr, kBytes},
                                      {"rescan", no_argument, nullptr, kRescan},
                                      {"drop", required_argument, nullptr, kDrop},
                                      {"drop-all", no_argument, nullptr, kDropAll},
                                      {"map", required_argument, nullptr, kMap},
                                      {"no-map", no_argument, nullptr, kNoMap},
                                      {nullptr, 0, nullptr, 0}};
    *out = CommandLine{};
    struct Given {
        int option;
        std::string value;
    };
    std::vector<Given> given;
    optind = 0;
    opterr = 0;
    int opt;
    bool help = false;
    while ((opt = getopt_long(argc, argv, "hV", kOptions, nullptr)) != -1) {
        if (opt == 'h') {
            help = true;
            continue;
        }
        if (opt == 'V') {
            // Anything given beside it would be silently ignored: a mistyped command line.
            if (argc != 2) {
                *error = "--version takes no other arguments; see torvane-cli --help";
                return ParseResult::kError;
            }
            return ParseResult::kVersion;
        }
        if (opt == '?' || opt == ':') {
            const std::string_view bad = optind > 0 && optind <= argc ? argv[optind - 1] : "";
            *error = "unknown option or missing value '" + std::string(bad) +
                     "'; see torvane-cli --help";
            return ParseResult::kError;
        }
        given.push_back({opt, optarg != nullptr ? optarg : ""});
    }
    const std::vector<std::string_view> args(argv + optind, argv + argc);
    if (help) {
        // "--help" alone, or "COMMAND --help" with what belongs to the command.
        const Command topic = args.empty() ? Command::kNone : CommandNamed(args[0]);
        if (args.empty() ? argc != 2 : topic == Command::kNone || topic == Command::kHelp) {
            *error = "--help takes no other arguments than a command; see torvane-cli --help";
            return ParseResult::kError;
        }
        out->helpTopic = topic;
        return ParseResult::kHelp;
    }
    if (args.empty()) {
        *error = "no command given; see torvane-cli --help";
        return ParseResult::kError;
    }
    out->command = CommandNamed(args[0]);
    if (out->command == Command::kNone) {
        *error = "unknown command '" + std::string(args[0]) + "'; see torvane-cli --help";
        return ParseResult::kError;
    }
    if (out->command == Command::kHelp) {
        out->helpTopic = args.size() > 1 ? CommandNamed(args[1]) : Command::kNone;
        if (args.size() > 2 || !given.empty() ||
            (args.size() > 1 && out->helpTopic == Command::kNone)) {
            *error = args.size() == 2 ? "no command '" + std::string(args[1]) +
                                            "'; the commands are listed by torvane-cli help"
                                      : "help takes one command name";
            return ParseResult::kError;
        }
        return ParseResult::kHelp;
    }
    // disks and scans take no SOURCE, image a SOURCE and a TARGET.
    const size_t wanted = out->command == Command::kDisks || out->command == Command::kScans ? 1
                          : out->command == Command::kImage                                  ? 3
                                                                                             : 2;
    if (args.size() != wanted) {
        *error = args.size() > wanted ? "too many arguments; see torvane-cli --help"
                 : args.size() < 2    ? "no SOURCE given; see torvane-cli --help"
                                      : "no TARGET given; see torvane-cli --help";
        return ParseResult::kError;
    }
    if (wanted > 1)
        out->source = args[1];
    if (wanted > 2)
        out->imageTarget = args[2];
    bool haveTypes = false;
    bool haveFilter = false;
    std::string pieces;  // what every --types and --filter add up to
    for (const Given& each : given) {
        if (!Accepts(out->command, each.option)) {
            *error =
                std::string(OptionName(each.option)) + " does not apply to " + std::string(args[0]);
            return ParseResult::kError;
        }
        std::string piece;
        switch (each.option) {
            case kTypes:
                haveTypes = true;
                if (!FilterForTypes(each.value, &piece, error))
                    return ParseResult::kError;
                pieces += (pieces.empty() ? "" : "|") + piece;
                break;
            case kFilter:
                haveFilter = true;
                if (!FilterFromPatterns(each.value, &piece, error))
                    return ParseResult::kError;
                pieces += (pieces.empty() ? "" : "|") + piece;
                break;
            case kName:
            case kPath:
                if (each.value.empty()) {
                    *error = std::string(OptionName(each.option)) + " needs a pattern";
                    return ParseResult::kError;
                }
                (each.option == kName ? out->selection.names : out->selection.paths)
                    .push_back(each.value);
                break;
            case kMinSize:
            case kMaxSize: {
                uint64_t bytes = 0;
                if (!ParseSizeText(each.value, &bytes)) {
                    *error = std::string(OptionName(each.option)) + " takes a size such as " +
                             "4096, 64k, 1.5M or 2G, not '" + each.value + "'";
                    return ParseResult::kError;
                }
                (each.option == kMinSize ? out->selection.minSize : out->selection.maxSize) = bytes;
                break;
            }
            case kDeletedOnly: out->selection.deletedOnly = true; break;
            case kFromList: out->fromList = each.value; break;
            case kKeepPaths: out->keepPaths = true; break;
            case kNoTimes: out->keepTimes = false; break;
            case kKeepPartial: out->keepPartial = true; break;
            case kBytes: out->bytes = true; break;
            case kRescan: out->rescan = true; break;
            case kDrop: out->dropScan = each.value; break;
            case kDropAll: out->dropAllScans = true; break;
            case kMap:
                if (each.value.empty()) {
                    *error = "--map needs a file";
                    return ParseResult::kError;
                }
                out->mapFile = each.value;
                break;
            case kNoMap: out->noMap = true; break;
            case kTree: out->tree = true; break;
            case kJson: out->json = true; break;
            case kTo: out->targetFolder = each.value; break;
            case kForce: out->force = true; break;
            case kAll: out->all = true; break;
            case kOverwrite: out->overwrite = true; break;
            case kRescue: out->rescue = true; break;
            case kRetries: {
                uint64_t retries = 0;
                if (!ParseDecimal(each.value, &retries) || retries > kMaxRetries) {
                    *error = "--retries takes a number from 0 to " + std::to_string(kMaxRetries);
                    return ParseResult::kError;
                }
                out->retries = static_cast<int>(retries);
                out->retriesGiven = true;
                break;
            }
            case kDeep: out->deep = true; break;
            case kResume:
            case kNoResume:
                if (out->resume != ResumeChoice::kAsk &&
                    (out->resume == ResumeChoice::kResume) != (each.option == kResume)) {
                    *error = "--resume and --no-resume cannot be combined";
                    return ParseResult::kError;
                }
                out->resume =
                    each.option == kResume ? ResumeChoice::kResume : ResumeChoice::kDiscard;
                break;
            case kFileSystem:
                if (each.value != "ntfs" && each.value != "fat") {
                    *error = "--fs takes ntfs or fat";
                    return ParseResult::kError;
                }
                out->fileSystem = each.value;
                break;
            default: break;
        }
    }
    // The folder tree is never narrowed: refuse the options rather than ignore them.
    if (out->tree && (haveTypes || haveFilter)) {
        *error = "--types and --filter do not apply to --tree";
        return ParseResult::kError;
    }
    const workflow::FileSelection& selection = out->selection;
    if (out->tree && (!selection.names.empty() || !selection.paths.empty() || selection.minSize ||
                      selection.maxSize || selection.deletedOnly)) {
        *error = "--name, --path, --min-size, --max-size and --deleted-only do not apply to --tree";
        return ParseResult::kError;
    }
    if (selection.minSize && selection.maxSize && *selection.minSize > *selection.maxSize) {
        *error = "--min-size is larger than --max-size: no file can match";
        return ParseResult::kError;
    }
    if (out->command != Command::kDisks && out->all && selection.deletedOnly) {
        *error = "--all and --deleted-only cannot be combined";
        return ParseResult::kError;
    }
    out->filter = haveTypes || haveFilter ? pieces : DefaultFilter();
    if (out->rescan && !out->deep) {
        *error = "--rescan applies to deep scans only; add --deep";
        return ParseResult::kError;
    }
    if (out->rescan && out->resume == ResumeChoice::kResume) {
        *error = "--rescan and --resume cannot be combined";
        return ParseResult::kError;
    }
    if (out->dropAllScans && !out->dropScan.empty()) {
        *error = "--drop and --drop-all cannot be combined";
        return ParseResult::kError;
    }
    if (out->retriesGiven && !out->rescue) {
        *error = "--retries applies to --rescue only";
        return ParseResult::kError;
    }
    if (out->resume != ResumeChoice::kAsk && !out->deep) {
        *error = "--resume and --no-resume apply to deep scans only; add --deep";
        return ParseResult::kError;
    }
    if (out->noMap && !out->mapFile.empty()) {
        *error = "--map and --no-map cannot be combined";
        return ParseResult::kError;
    }
    if (out->command == Command::kRecover && out->targetFolder.empty()) {
        *error = "recover needs --to DIR";
        return ParseResult::kError;
    }
    return ParseResult::kRun;
}

}  // namespace torvane::cli
