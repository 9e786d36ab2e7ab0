// torvane-cli scan: the count of found files per category, and the kept scan log.
#include <array>
#include <cstdio>

#include "cli/commands.h"
#include "cli/scan_session.h"
#include "engine/found_refs.h"

namespace torvane::cli {

int RunScan(const CommandLine& line) {
    ScanSession session;
    Outcome outcome = session.Open(line);
    FoundRefs results;
    if (outcome == Outcome::kDone)
        outcome = session.ScanAndSearch(line.filter, &results);
    if (outcome != Outcome::kDone)
        return ExitStatusOf(outcome);

    // The groups tell each file's category: no record is read.
    std::array<size_t, kCategoryOrder.size()> counts{};
    for (const FoundRef& ref : results.Refs())
        ++counts[results.GroupOf(ref).category];
    for (size_t i = 0; i < kCategoryOrder.size(); ++i)
        std::printf("%-9.*s %zu\n", static_cast<int>(kCategoryOrder[i].size()),
                    kCategoryOrder[i].data(), counts[i]);
    std::printf("%-9s %zu\n", "total", results.size());
    std::printf("scan log: %s\n", session.logFolder().c_str());
    session.KeepLogFolder();
    return 0;
}

}  // namespace torvane::cli
