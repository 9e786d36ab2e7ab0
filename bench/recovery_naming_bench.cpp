// Recovering 20,000 deleted files that all carry one name against 20,000 files of distinct names,
// through the workflow as the recover command runs it: the time per file should not depend on how
// many files before it took the same name (numbered "a(1).jpg", "a(2).jpg", ...).
//
//   build/bench/torvane_recovery_bench
// Uses fat16.img of the test fixtures (tests/fixtures/make_images.sh), found through
// TORVANE_FIXTURE_DIR at run time, else the folder the build was configured with.
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "checked.h"
#include "engine/file_types.h"
#include "results/type_selection.h"
#include "workflow/file_recovery.h"
#include "workflow/found_file_list.h"
#include "workflow/recovery_folder.h"
#include "workflow/scan_session.h"

namespace {

namespace fs = std::filesystem;
using namespace torvane;

constexpr size_t kFiles = 20000;

fs::path FixtureImage() {
    const char* folder = std::getenv("TORVANE_FIXTURE_DIR");
    return fs::path(folder != nullptr && folder[0] != '\0' ? folder : TORVANE_FIXTURE_DIR) /
           "fat16.img";
}

fs::path WorkFolder() {
    return fs::temp_directory_path() / ("torvane-bench-naming-" + std::to_string(::getpid()));
}

// The smallest deleted file of the image: the copy costs as little as it can beside the naming.
FoundFile SmallestFoundFile(workflow::ScanSession& session) {
    workflow::FoundFileList list;
    std::vector<FoundFile> found;
    const std::string everyType =
        std::string(AllCategoriesFilter()) + "|*." + std::string(kOtherTypesKey);
    bench::Check(session.Search(everyType, &list), "Search");
    bench::Check(list.ReadAll(&found), "ReadAll");
    const FoundFile* smallest = nullptr;
    for (const FoundFile& file : found) {
        if (!file.isFolder && file.size > 0 && (smallest == nullptr || file.size < smallest->size))
            smallest = &file;
    }
    if (smallest == nullptr) {
        std::fprintf(stderr, "%s holds no deleted file\n", FixtureImage().c_str());
        std::exit(EXIT_FAILURE);
    }
    return *smallest;
}

// Arg 0: every file has the same name; arg 1: each its own.
void BM_RecoverTwentyThousandFiles(benchmark::State& state) {
    std::error_code error;
    if (!fs::is_regular_file(FixtureImage(), error)) {
        state.SkipWithError((FixtureImage().string() + " is missing: run ctest once, or "
                                                       "tests/fixtures/make_images.sh DIR")
                                .c_str());
        return;
    }
    const fs::path work = WorkFolder();
    workflow::ScanSession session;
    workflow::SessionOptions options;
    options.source = FixtureImage().string();
    options.scanLogRoot = work / "ScanLog";
    if (!session.Open(options).ok() || !session.Scan().ok()) {
        state.SkipWithError("cannot scan the fixture image");
        return;
    }
    const FoundFile model = SmallestFoundFile(session);
    const bool sameName = state.range(0) == 0;
    std::vector<FoundFile> records(kFiles, model);
    if (!sameName) {
        for (size_t i = 0; i < kFiles; ++i)
            records[i].SetName("file " + std::to_string(i) + ".jpg");
    } else {
        for (FoundFile& record : records)
            record.SetName("photo.jpg");
    }
    std::vector<const FoundFile*> files;
    for (const FoundFile& record : records)
        files.push_back(&record);

    size_t run = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const fs::path folder = work / ("out" + std::to_string(run++));
        const workflow::RecoveryFolderCheck check =
            workflow::PrepareRecoveryFolder(session.source(), folder, false, session.scanLogRoot());
        if (!check.ok()) {
            state.SkipWithError("cannot make the recovery folder");
            break;
        }
        state.ResumeTiming();
        const workflow::RecoverySummary summary =
            workflow::RecoverFiles(session.engine(), files, folder, {});
        state.PauseTiming();
        if (summary.recovered != kFiles) {
            state.SkipWithError("not every file was recovered");
            break;
        }
        fs::remove_all(folder, error);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kFiles));
    state.counters["time_per_file"] =
        benchmark::Counter(static_cast<double>(state.iterations() * kFiles),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    fs::remove_all(work, error);
}
BENCHMARK(BM_RecoverTwentyThousandFiles)
    ->ArgName("distinct")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();

}  // namespace
