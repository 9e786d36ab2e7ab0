// Memory and time of rescue maps of a 1 TB disk with 100,000 bad areas (a synthetic map): parse
// the mapfile text, mark areas as a rescue does, and write the text again; and for scans of the
// image, the unreadable areas read from the map file and the check every read of the image makes.
//
//   /usr/bin/time -v build/bench/torvane_rescue_map_bench
// The map holds one node per block, not per sector: its memory follows the number of areas, and
// the reported peak (max_rss_MiB, and "Maximum resident set size" of time -v) stays flat in the
// size of the disk.
#include <sys/resource.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "disk/unreadable_areas.h"
#include "imaging/image_map_areas.h"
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

// The map file as a scan of the image reads it, into the ranges its reads are checked against.
void BM_UnreadableAreasOf1TbMap(benchmark::State& state) {
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("torvane-bench-" + std::to_string(::getpid()));
    std::ofstream(path) << SyntheticMapText();
    size_t ranges = 0;
    for (auto _ : state) {
        std::vector<torvane::UnreadableRange> read;
        std::string error;
        // The synthetic map ends with its last bad area, a little before 1 TiB.
        const uint64_t imageBytes = kDiskBytes / kBadAreas / 512 * 512 * kBadAreas;
        if (torvane::LoadImageUnreadableAreas(path, imageBytes, &read, &error) != 0) {
            state.SkipWithError(error.c_str());
            break;
        }
        const torvane::UnreadableAreas areas(std::move(read));
        ranges = areas.ranges().size();
    }
    std::filesystem::remove(path);
    state.counters["ranges"] = static_cast<double>(ranges);
    state.counters["max_rss_MiB"] = MaxRssMiB();
}
BENCHMARK(BM_UnreadableAreasOf1TbMap)->Iterations(3)->Unit(benchmark::kMillisecond);

// The check of one 64 KiB read at a random place of the 1 TB image.
void BM_TouchesPerRead(benchmark::State& state) {
    std::vector<torvane::UnreadableRange> ranges;
    const uint64_t stride = kDiskBytes / kBadAreas / 512 * 512;
    for (uint64_t i = 0; i < kBadAreas; ++i)
        ranges.push_back({i * stride + stride - 4096, 4096});
    const torvane::UnreadableAreas areas(std::move(ranges));
    std::mt19937_64 random(5);
    uint64_t touched = 0;
    for (auto _ : state) {
        const uint64_t offset = random() % kDiskBytes / 512 * 512;
        touched += areas.Touches(offset, 65536) ? 1 : 0;
    }
    benchmark::DoNotOptimize(touched);
}
BENCHMARK(BM_TouchesPerRead);

}  // namespace
