// Memory and time of rescue maps of a 1 TB disk with 100,000 bad areas (a synthetic map): parse
// the mapfile text, mark areas as a rescue does, and write the text again.
//
//   /usr/bin/time -v build/bench/torvane_rescue_map_bench
// The map holds one node per block, not per sector: its memory follows the number of areas, and
// the reported peak (max_rss_MiB, and "Maximum resident set size" of time -v) stays flat in the
// size of the disk.
#include <sys/resource.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "imaging/rescue_map.h"

namespace {

constexpr uint64_t kDiskBytes = uint64_t{1} << 40;
constexpr uint64_t kBadAreas = 100000;

std::string SyntheticMapText() {
    std::string text = "# Mapfile. Created by GNU ddrescue version 1.27\n0x0 + 1\n";
    const uint64_t stride = kDiskBytes / kBadAreas / 512 * 512;
    char line[80];
    for (uint64_t i = 0; i < kBadAreas; ++i) {
        const uint64_t pos = i * stride;
        std::snprintf(line, sizeof line, "0x%llX 0x%llX +\n0x%llX 0x%llX -\n",
                      static_cast<unsigned long long>(pos),
                      static_cast<unsigned long long>(stride - 4096),
                      static_cast<unsigned long long>(pos + stride - 4096), 4096ULL);
        text += line;
    }
    return text;
}

double MaxRssMiB() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void BM_RescueMapOf1TbWith100kBadAreas(benchmark::State& state) {
    const std::string text = SyntheticMapText();
    size_t blocks = 0;
    for (auto _ : state) {
        torvane::RescueMap map;
        std::string error;
        if (torvane::ParseRescueMap(text, kDiskBytes, &map, &error) != 0) {
            state.SkipWithError(error.c_str());
            break;
        }
        // A retry pass: every bad area's first sector reads now.
        uint64_t from = 0;
        torvane::RescueArea area;
        while (map.NextArea(from, torvane::AreaStatus::kBadSector, &area)) {
            map.Set(area.pos, 512, torvane::AreaStatus::kFinished);
            from = area.pos + area.size;
        }
        const std::string written = torvane::FormatRescueMap(map, "bench");
        benchmark::DoNotOptimize(written.data());
        blocks = map.BlockCount();
    }
    state.counters["blocks"] = static_cast<double>(blocks);
    state.counters["map_text_MiB"] = static_cast<double>(text.size()) / (1 << 20);
    state.counters["max_rss_MiB"] = MaxRssMiB();
}
BENCHMARK(BM_RescueMapOf1TbWith100kBadAreas)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
