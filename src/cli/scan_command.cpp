// torvane-cli scan: the count of found files per category, and the kept scan log.
#include <cstdio>
#include <map>

#include "cli/command_session.h"
#include "cli/commands.h"
#include "engine/found_refs.h"
#include "workflow/kept_scans.h"

namespace torvane::cli {

int RunScan(const CommandLine& line) {
    CommandSession session;
    Outcome outcome = session.Open(line);
    workflow::FoundFileList results;
    if (outcome == Outcome::kDone)
        outcome = session.ScanAndSearch(line.filter, &results);
    if (outcome != Outcome::kDone)
        return ExitStatusOf(outcome);

    // Each file's category is known without reading its record.
    std::map<std::string_view, size_t> counts;
    for (size_t i = 0; i < results.size(); ++i)
        ++counts[results.Category(i)];
    for (const std::string_view category : kCategoryOrder)
        std::printf("%-9.*s %zu\n", static_cast<int>(category.size()), category.data(),
                    counts[category]);
    std::printf("%-9s %zu\n", "total", results.size());
    std::printf("scan log: %s\n", session.logFolder().c_str());
    session.KeepLogFolder();
    // A deep scan's registry entry names its source; a fast scan's log gets a note that does.
    if (!session.deep())
        (void)workflow::NoteKeptScan(session.logFolder(), session.sourcePath(), results.size());
    session.HintWhenNothingFound(line.filter);
    return 0;
}

}  // namespace torvane::cli
