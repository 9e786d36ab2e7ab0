// The lost-directory engine sweeping the whole FAT32 benchmark volume (about 100,000 directory
// entries) sector by sector, as the deep scan hands sectors over, against `cat` reading the same
// image as the yardstick.
//
//   build/bench/torvane_lost_directory_bench
// Uses fat32-bench.img of bench/fixtures/make_bench_images.sh (`cmake --build build --target
// bench_fixtures`).
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_fixtures.h"
#include "cat_yardstick.h"
#include "disk/sector_source.h"
#include "fat/directory_sector.h"
#include "fat/professional_fat_recovery.h"
#include "results/scan_log_registry.h"

namespace {

namespace fs = std::filesystem;
using namespace torvane;

fs::path BenchImage() {
    return bench::BenchImagePath(bench::kFat32BenchImage);
}

fs::path WorkFolder() {
    return fs::temp_directory_path() / ("torvane-bench-lostdir-" + std::to_string(::getpid()));
}

void BM_LostDirectorySweep(benchmark::State& state) {
    if (const std::string missing = bench::MissingBenchImage(bench::kFat32BenchImage);
        !missing.empty()) {
        state.SkipWithError(missing.c_str());
        return;
    }
    ScanLogRegistry registry(WorkFolder() / "ScanLog");
    std::vector<uint8_t> piece(kReadPieceBytes);
    uint64_t records = 0;
    uint64_t bytes = 0;
    for (auto _ : state) {
        registry.StartNewLogFolder();
        CProfessionalFatRecovery engine(registry);
        engine.OpenImage(BenchImage(), 'B');
        engine.BeginSearch("");
        engine.ReadOwnBootSector();
        std::ifstream in(BenchImage(), std::ios::binary);
        uint64_t lba = 0;
        while (in) {
            in.read(reinterpret_cast<char*>(piece.data()),
                    static_cast<std::streamsize>(piece.size()));
            const size_t sectors = static_cast<size_t>(in.gcount()) / 512;
            for (size_t i = 0; i < sectors; ++i, ++lba) {
                const std::span<const uint8_t> sector(piece.data() + i * 512, 512);
                if (StartsWithDotPair(sector))
                    engine.OnDirectoryStart(sector, lba);
                else if (IsFatDirectorySector(sector))
                    engine.OnDirectorySector(sector, lba);
            }
        }
        bytes = lba * 512;
        if (engine.FinishSearch() != 0)
            state.SkipWithError("search failed");
        records = engine.GetItemCount();
    }
    std::error_code ignored;
    fs::remove_all(WorkFolder(), ignored);
    state.counters["records"] = static_cast<double>(records);
    state.SetBytesProcessed(static_cast<int64_t>(bytes * state.iterations()));
}
BENCHMARK(BM_LostDirectorySweep)->Unit(benchmark::kMillisecond)->UseRealTime();

const int kYardsticks = (bench::RegisterCatYardsticks(BenchImage, WorkFolder), 0);

}  // namespace
