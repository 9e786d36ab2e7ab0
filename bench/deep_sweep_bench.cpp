// Speed and memory of the deep scan: the whole scan (through the factory, with the professional
// flag) of raw images without a file system, so that every sector is swept, next to `cat`
// reading the same 2 GiB image.
//
//   cmake --build build --target deep_bench_fixtures     # the images, once
//   build/bench/torvane_deep_bench
//   build/bench/torvane_deep_bench --benchmark_filter='BM_DeepScan/1GiB'
//   build/bench/torvane_deep_bench --benchmark_filter='BM_DeepScan/2GiB'
//
// Every image is read once before it is timed, so the scan and cat both read from the page
// cache. Reported: bytes per second of the scan, the items found, and the process's peak
// resident memory (ru_maxrss) after the scan. The peak is that of the whole process, so run the
// 1 GiB and the 2 GiB scan each in its own process (the filters above) to compare them: a sweep
// that holds nothing per sector needs the same memory for both.

#include <sys/resource.h>

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>

#include "cat_yardstick.h"
#include "deep/engine_factory.h"
#include "results/scan_log_registry.h"

#ifndef TORVANE_DEEP_BENCH_FIXTURE_DIR
#error "TORVANE_DEEP_BENCH_FIXTURE_DIR is set by bench/deep.cmake"
#endif

namespace {

namespace fs = std::filesystem;

fs::path DeepBenchImage(std::string_view name) {
    return fs::path(TORVANE_DEEP_BENCH_FIXTURE_DIR) / (std::string(name) + ".img");
}

fs::path Image2GiB() {
    return DeepBenchImage("deep-bench-2g");
}

// A scan-log root of its own for every scan, so that no scan resumes another.
fs::path FreshLogRoot() {
    static int counter = 0;
    const fs::path root =
        fs::temp_directory_path() / ("torvane-bench-deep-logs-" + std::to_string(counter++));
    fs::remove_all(root);
    return root;
}

double PeakResidentMiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;  // ru_maxrss is in KiB
}

void BM_DeepScan(benchmark::State& state, std::string_view name) {
    const fs::path image = DeepBenchImage(name);
    std::error_code error;
    const uintmax_t bytes = fs::file_size(image, error);
    if (error) {
        state.SkipWithError((image.string() + " is missing; build it with `cmake --build "
                                              "<build dir> --target deep_bench_fixtures`")
                                .c_str());
        return;
    }
    if (!torvane::bench::CatFile(image, "/dev/null")) {
        state.SkipWithError("cat could not read the image");
        return;
    }
    uint64_t items = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const fs::path root = FreshLogRoot();
        state.ResumeTiming();
        {
            torvane::ScanLogRegistry registry(root);
            torvane::EngineRequest request;
            request.professional = true;
            request.registry = &registry;
            torvane::EngineOutcome outcome;
            std::unique_ptr<torvane::IFileRecoveryParse> engine =
                torvane::CreateEngineForImage(image, 1001, request, &outcome);
            if (!engine || outcome.openError != 0) {
                state.SkipWithError("no deep engine for the image");
                return;
            }
            if (engine->Scan("") != 0) {
                state.SkipWithError("the deep scan failed");
                return;
            }
            items = engine->GetItemCount();
        }
        state.PauseTiming();
        fs::remove_all(root);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes * state.iterations()));
    state.counters["items_found"] = static_cast<double>(items);
    state.counters["peak_rss_mib"] = PeakResidentMiB();
    state.SetLabel(image.filename().string());
}
BENCHMARK_CAPTURE(BM_DeepScan, 1GiB, "deep-bench-1g")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_DeepScan, 2GiB, "deep-bench-2g")->Unit(benchmark::kMillisecond)->UseRealTime();

fs::path CatCopyFolder() {
    return fs::temp_directory_path() / "torvane-bench-deep-cat";
}
// cat needs the image to be there; without it only the scans run, and they say what is missing.
const int kYardsticks = std::filesystem::exists(Image2GiB())
                            ? (torvane::bench::RegisterCatYardsticks(Image2GiB, CatCopyFolder), 0)
                            : 0;

}  // namespace
