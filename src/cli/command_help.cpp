// The help of each command: `torvane-cli help COMMAND` and `torvane-cli COMMAND --help`.
#include <cstdio>

#include "cli/command_line.h"

namespace torvane::cli {
namespace {

// What list and recover both take to pick the files.
constexpr const char* kSelectionHelp =
    "Picking files (list and recover take the same options; repeated options add up):\n"
    "  --types LIST         only these categories, comma-separated: photo, audio, video,\n"
    "                       document, archive, other (or others)\n"
    "  --filter PATTERNS    only these extensions, e.g. '*.jpg|*.png'\n"
    "  --name GLOB          only files whose name matches, without regard to case:\n"
    "                       'IMG_*.jpg', 'report?.doc'\n"
    "  --path GLOB          only files whose full path (folder as list shows it, then the\n"
    "                       name) matches; * and ? stay inside one folder, ** spans any\n"
    "                       depth: '/Old Projects/**'; a folder alone takes all below it\n"
    "  --min-size SIZE      only files of at least SIZE (4096, 64k, 1.5M, 2G)\n"
    "  --max-size SIZE      only files of at most SIZE\n"
    "  --deleted-only       only deleted files (a deep scan also lists live ones)\n"
    "  --all                deleted and live files alike (the default)\n";

constexpr const char* kDeepHelp =
    "Deep scans:\n"
    "  --deep               also sweep the free space (the whole source when its file system\n"
    "                       is gone) for lost folders, lost NTFS file records and files known\n"
    "                       by their content. A finished deep scan is kept and used again by\n"
    "                       the next --deep command on the same, unchanged source, until it is\n"
    "                       dropped with 'torvane-cli scans --drop'\n"
    "  --rescan             scan afresh, replacing a kept scan of the source\n"
    "  --resume             continue an unfinished deep scan without asking\n"
    "  --no-resume          discard any earlier deep scan of the source and start over\n";

constexpr const char* kMapHelp =
    "Rescued images:\n"
    "  --map FILE           the rescue map of an image file (GNU ddrescue's mapfile format,\n"
    "                       as image --rescue writes it); IMAGE.map beside the image is read\n"
    "                       without it. Areas it does not record as copied are unreadable:\n"
    "                       files whose data lies there are named\n"
    "  --no-map             ignore a map beside the image\n";

// The options list and recover share, after their own.
void PrintPickingAndDeepHelp(FILE* out) {
    std::fputs(kSelectionHelp, out);
    std::fputs("\n", out);
    std::fputs(kDeepHelp, out);
    std::fputs("\n", out);
    std::fputs(kMapHelp, out);
}

void PrintScanHelp(FILE* out) {
    std::fputs(
        "Usage: torvane-cli scan SOURCE [--deep [--rescan|--resume|--no-resume]]\n"
        "                        [--map FILE|--no-map]\n"
        "\n"
        "Scans SOURCE for deleted files and prints how many of each category it found. The scan\n"
        "log is kept (its folder is printed), and 'torvane-cli scans' lists it.\n"
        "\n",
        out);
    std::fputs(kDeepHelp, out);
    std::fputs("\n", out);
    std::fputs(kMapHelp, out);
}

void PrintListHelp(FILE* out) {
    std::fputs(
        "Usage: torvane-cli list SOURCE [OPTIONS]\n"
        "\n"
        "Scans SOURCE and lists the files found, grouped by category and type. Each line holds\n"
        "the name, the size, the last-write and creation times, the folder, the content check\n"
        "and, after a deep scan, whether the file is deleted or live.\n"
        "\n"
        "  --json               one JSON object per line and file (JSON Lines); recover\n"
        "                       --from-list takes this output back\n"
        "  --bytes              sizes in bytes instead of KB, MB, GB\n"
        "  --tree               the folder tree instead (deleted folders included)\n"
        "\n",
        out);
    PrintPickingAndDeepHelp(out);
}

void PrintRecoverHelp(FILE* out) {
    std::fputs(
        "Usage: torvane-cli recover SOURCE --to DIR [OPTIONS]\n"
        "\n"
        "Scans SOURCE and copies the files found to DIR/<category>/<name>. A name already taken\n"
        "in DIR gets a number: name(1).ext. Nothing is ever written to SOURCE.\n"
        "\n"
        "  --to DIR             the folder to copy to; refused on the device being recovered\n"
        "                       from\n"
        "  --keep-paths         copy to DIR/<folder path>/<name>, the tree the file system had;\n"
        "                       carved files go to DIR/carved/<category>/\n"
        "  --from-list FILE     recover exactly the files of FILE, the output of list --json\n"
        "                       (lines may be removed from it)\n"
        "  --keep-partial       keep what was written of a file that could not be finished\n"
        "                       (target full, read error); otherwise it is deleted\n"
        "  --no-times           do not give the copies the files' last-write times\n"
        "  --force              write to DIR even when it lies on the device being recovered\n"
        "                       from (this can overwrite the very files being recovered)\n"
        "\n",
        out);
    PrintPickingAndDeepHelp(out);
}

void PrintScansHelp(FILE* out) {
    std::fputs(
        "Usage: torvane-cli scans [--drop ID | --drop-all]\n"
        "\n"
        "Lists the kept scans: their ID, source, kind (fast or deep), date, files found, size\n"
        "of their log and whether they finished or where they stopped.\n"
        "\n"
        "  --drop ID            delete the kept scan ID and its log\n"
        "  --drop-all           delete every kept scan\n",
        out);
}

void PrintInfoHelp(FILE* out) {
    std::fputs(
        "Usage: torvane-cli info SOURCE\n"
        "\n"
        "Prints the size of SOURCE and the file system its first sector names.\n",
        out);
}

void PrintDisksHelp(FILE* out) {
    std::fputs(
        "Usage: torvane-cli disks [--all] [--json]\n"
        "\n"
        "Lists the partitions, unpartitioned areas and whole disks of external disks, with the\n"
        "SOURCE to give for each.\n"
        "\n"
        "  --all                list every disk, internal ones too\n"
        "  --json               one JSON object per line and record (JSON Lines)\n",
        out);
}

void PrintImageHelp(FILE* out) {
    std::fputs(
        "Usage: torvane-cli image SOURCE TARGET.img [--overwrite] [--rescue [--retries N]]\n"
        "\n"
        "Copies a partition or disk, or a partition or sector range of a whole-disk image\n"
        "(IMAGE@N, IMAGE@START:COUNT), sector by sector into the image file TARGET.\n"
        "\n"
        "  --overwrite          replace TARGET when it exists\n"
        "  --rescue             for a failing disk: copy what reads first, then narrow the\n"
        "                       unreadable areas down; TARGET.map records what was copied\n"
        "  --retries N          with --rescue: read the unreadable sectors N more times\n",
        out);
}

}  // namespace

const char* CommandName(Command command) {
    switch (command) {
        case Command::kNone: return "";
        case Command::kInfo: return "info";
        case Command::kScan: return "scan";
        case Command::kList: return "list";
        case Command::kRecover: return "recover";
        case Command::kDisks: return "disks";
        case Command::kImage: return "image";
        case Command::kScans: return "scans";
        case Command::kHelp: return "help";
    }
    return "";
}

void PrintCommandHelp(Command command, FILE* out) {
    switch (command) {
        case Command::kNone:
        case Command::kHelp: PrintUsage(out); return;
        case Command::kInfo: PrintInfoHelp(out); return;
        case Command::kScan: PrintScanHelp(out); return;
        case Command::kList: PrintListHelp(out); return;
        case Command::kRecover: PrintRecoverHelp(out); return;
        case Command::kDisks: PrintDisksHelp(out); return;
        case Command::kImage: PrintImageHelp(out); return;
        case Command::kScans: PrintScansHelp(out); return;
    }
}

}  // namespace torvane::cli
