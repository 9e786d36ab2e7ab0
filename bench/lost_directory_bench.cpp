// The lost-directory engine sweeping the whole FAT32 benchmark volume (about 100,000 directory
// entries) sector by sector, as the deep scan hands sectors over, against `cat` reading the same
// image as the yardstick.
//
//   build/bench/torvane_lost_directory_bench
// Uses fat32-bench.img of bench/fixtures/make_bench_images.sh (`cmake --build build --target
// bench_fixtures`).
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench_fixtures.h"
#include "cat_yardstick.h"
#include "checked.h"
#include "disk/fat_directory_sector.h"
#include "disk/sector_source.h"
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
        bench::Check(registry.StartNewLogFolder(), "StartNewLogFolder");
        CProfessionalFatRecovery engine(registry);
        bench::Check(engine.OpenImage(BenchImage(), 'B'), "OpenImage");
        bench::Check(engine.BeginSearch(""), "BeginSearch");
        bench::Check(engine.ReadOwnBootSector(), "ReadOwnBootSector");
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

// A disk that keeps the engine's pending sectors full (16 MiB of directory sectors no layout
// places), then offers folder starts whose last entry opens a long name that none of them
// continues: each start must find that out without a look at every pending sector.
void BM_LostDirectoryOpenNames(benchmark::State& state) {
    constexpr size_t kSector = 512;
    std::vector<uint8_t> entry(32, 0);
    std::copy_n("README  TXT", 11, entry.begin());
    entry[0x0B] = 0x20;
    entry[0x0E] = 1;                          // creation time
    for (size_t date : {0x10, 0x12, 0x18}) {  // 2023-06-15
        entry[date] = 0xCF;
        entry[date + 1] = 0x56;
    }
    entry[0x1A] = 3;
    entry[0x1C] = 100;
    std::vector<uint8_t> pending(kSector, 0);
    std::copy(entry.begin(), entry.end(), pending.begin());
    std::vector<uint8_t> start(kSector, 0);
    for (size_t at = 64; at < kSector - 32; at += 32)
        std::copy(entry.begin(), entry.end(), start.begin() + static_cast<std::ptrdiff_t>(at));
    for (size_t at : {size_t{0}, size_t{32}}) {
        std::fill_n(start.begin() + static_cast<std::ptrdiff_t>(at), 11, ' ');
        std::fill_n(start.begin() + static_cast<std::ptrdiff_t>(at), at == 0 ? 1 : 2, '.');
        start[at + 0x0B] = 0x10;
    }
    const size_t tail = kSector - 32;
    start[tail] = 0x41;  // the one part of a long name whose short entry is not there
    start[tail + 0x0B] = 0x0F;
    start[tail + 0x0D] = 0x77;
    std::vector<uint8_t> disk(64 * kSector, 0);
    ScanLogRegistry registry(WorkFolder() / "ScanLog");
    const int64_t starts = state.range(0);
    for (auto _ : state) {
        bench::Check(registry.StartNewLogFolder(), "StartNewLogFolder");
        CProfessionalFatRecovery engine(registry);
        SectorSource source;
        OpenMemorySource(std::make_unique<MemorySectorDevice>(disk), disk.size(), &source);
        bench::Check(engine.OpenSource(std::move(source), 0, disk.size() / kSector, 'B'),
                     "OpenSource");
        bench::Check(engine.BeginSearch(""), "BeginSearch");
        for (uint64_t lba = 1000; lba < 1000 + (16u << 20) / kSector; ++lba)
            engine.OnDirectorySector(pending, lba);
        for (int64_t i = 0; i < starts; ++i) {
            start[0x1A] = static_cast<uint8_t>(5 + i);
            start[0x1B] = static_cast<uint8_t>((5 + i) >> 8);
            engine.OnDirectoryStart(start, 100000 + static_cast<uint64_t>(i) * 3);
        }
        bench::Check(engine.FinishSearch(), "FinishSearch");
    }
    std::error_code ignored;
    fs::remove_all(WorkFolder(), ignored);
    state.SetItemsProcessed(starts * state.iterations());
}
BENCHMARK(BM_LostDirectoryOpenNames)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

const int kYardsticks = (bench::RegisterCatYardsticks(BenchImage, WorkFolder), 0);

}  // namespace
