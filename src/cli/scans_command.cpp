// torvane-cli scans: the kept scans, and --drop ID / --drop-all to delete them.
#include <cstdio>
#include <string>

#include "cli/commands.h"
#include "cli/interrupt.h"
#include "cli/listing.h"
#include "cli/outcome.h"
#include "cli/size_text.h"
#include "disk/sysfs.h"
#include "platform/folders.h"
#include "results/scan_log_registry.h"
#include "workflow/kept_scans.h"
#include "workflow/scan_log_lock.h"

namespace torvane::cli {
namespace {

std::string StateText(const workflow::KeptScan& scan) {
    if (!scan.deep)
        return "finished";
    return scan.finished ? "finished"
                         : "stopped after " + std::to_string(scan.sectorsSwept) + " sectors";
}

void PrintScans(const std::vector<workflow::KeptScan>& scans) {
    if (scans.empty()) {
        std::printf("No scans are kept.\n");
        return;
    }
    std::printf("ID\tKIND\tDATE\tFOUND\tLOG SIZE\tSTATE\tSOURCE\n");
    for (const workflow::KeptScan& scan : scans) {
        std::printf("%llu\t%s\t%s\t%s\t%s\t%s\t%s\n", static_cast<unsigned long long>(scan.id),
                    scan.deep ? "deep" : "fast", ScanDateText(scan.date).c_str(),
                    scan.found ? std::to_string(*scan.found).c_str() : "?",
                    SizeText(scan.logBytes).c_str(), StateText(scan).c_str(),
                    scan.source.empty() ? "(unknown)" : PrintableText(scan.source).c_str());
    }
}

}  // namespace

int RunScans(const CommandLine& line) {
    std::filesystem::path root;
    if (EnsureScanLogRoot(&root) != err::kSuccess)
        root = ScanLogRoot();
    workflow::ScanLogLock lock;
    ErrorCode code = err::kSuccess;
    const auto waiting = [] {
        std::fprintf(stderr, "torvane-cli: waiting for another torvane-cli to finish...\n");
    };
    if (lock.Acquire(
            root, [] { return Interrupted(); }, waiting, &code) != workflow::LockStatus::kHeld) {
        if (Interrupted())
            return InterruptedExitStatus();
        PrintError("cannot lock the scan logs in " + root.string() + ": " + ErrorText(code));
        return 1;
    }
    ScanLogRegistry registry(root);
    const std::vector<workflow::KeptScan> scans = workflow::ListKeptScans(registry);
    if (line.dropScan.empty() && !line.dropAllScans) {
        PrintScans(scans);
        return 0;
    }
    uint64_t only = 0;
    if (!line.dropAllScans && !ParseDecimal(line.dropScan, &only)) {
        PrintError("--drop takes the ID of a kept scan, as torvane-cli scans lists it");
        return 1;
    }
    bool dropped = false;
    for (const workflow::KeptScan& scan : scans) {
        if (!line.dropAllScans && scan.id != only)
            continue;
        dropped = true;
        if (const ErrorCode failed = workflow::DropKeptScan(registry, scan.id)) {
            PrintError("cannot drop the scan " + std::to_string(scan.id) + " in " + scan.folder +
                       ": " + ErrorText(failed));
            return 1;
        }
        std::printf("dropped scan %llu (%s)\n", static_cast<unsigned long long>(scan.id),
                    scan.source.empty() ? scan.folder.c_str() : PrintableText(scan.source).c_str());
    }
    if (!dropped && !line.dropAllScans) {
        PrintError("no kept scan has the ID " + line.dropScan + "; torvane-cli scans lists them");
        return 1;
    }
    return 0;
}

}  // namespace torvane::cli
