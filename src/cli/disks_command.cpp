// torvane-cli disks: the volumes, unpartitioned areas and whole disks the disk page lists, each
// with the SOURCE that scan, list, recover and image take for it.
#include <cstdio>

#include "cli/commands.h"
#include "cli/disk_table.h"
#include "cli/outcome.h"
#include "disk/disk_enumerator.h"

namespace torvane::cli {

int RunDisks(const CommandLine& line) {
    DiskEnumerator disks;
    if (disks.Enumerate() == 0) {
        PrintError("cannot read the disks of this machine from /sys/block");
        return 1;
    }
    if (WriteDiskList(disks, line.all, line.json, stdout) == 0) {
        // On standard error, so that the JSON output stays empty.
        std::fflush(stdout);
        std::fputs(line.all ? "no disks found\n" : "no external disks found; use --all\n", stderr);
    }
    return 0;
}

}  // namespace torvane::cli
