// torvane-cli scan: the count of found files per category, and the kept scan log.
#include <cstdio>
#include <map>

#include "cli/commands.h"
#include "cli/listing.h"
#include "cli/scan_session.h"
#include "engine/target_path.h"

namespace torvane::cli {

// Scanning starts only after Open succeeded, and one check then covers a failure of either step.
// Every early return leaves the log folder to the session's destructor, which deletes it unless
// Scan kept it for an interrupted deep scan.
int RunScan(const CommandLine& line) {
    ScanSession session;
    Outcome outcome = session.Open(line);
    std::vector<FoundFile> results;
    if (outcome == Outcome::kDone)
        outcome = session.ScanAndSearch(line.filter, &results);
    if (outcome != Outcome::kDone)
        return ExitStatusOf(outcome);

    std::map<std::string_view, size_t> counts;
    for (const FoundFile& record : results)
        ++counts[CategoryFolder(record.Name())];
    // Indexing the map inserts a zero for a category without files, so its row still prints.
    for (const std::string_view category : kCategoryOrder)
        std::printf("%-9.*s %zu\n", static_cast<int>(category.size()), category.data(),
                    counts[category]);
    std::printf("%-9s %zu\n", "total", results.size());
    std::printf("scan log: %s\n", session.logFolder().c_str());
    session.KeepLogFolder();
    return 0;
}

}  // namespace torvane::cli
