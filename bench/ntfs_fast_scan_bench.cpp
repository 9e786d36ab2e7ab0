// Speed of the fast NTFS engine: the scan of a volume with 50,000 MFT records of which 5,000 are
// deleted files in folders three to six levels deep, and the recovery of its deleted files
// against `cat` reading the image file.
//
//   build/bench/torvane_ntfs_bench
// The volume is the benchmark image ntfs-bench.img (bench_fixtures.h; built by
// `cmake --build build --target bench_fixtures`) when it exists; otherwise a stand-in of the same
// shape is made once in $TMPDIR: 100 live top-level folders, each with live
// subfolders down to six levels, 5,000 deleted files spread over levels three to six (4,800
// resident, 200 of 256 KiB in one run each), and the rest of the records live files.
// Reported: scan time per iteration and MFT records parsed per second (the label names the image
// used); recovery bytes per second of every deleted file (each to a new file), next to the bytes
// per second of cat reading the whole image to /dev/null and copying it to a file.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "bench_fixtures.h"
#include "cat_yardstick.h"
#include "checked.h"
#include "ntfs/fast_ntfs_recovery.h"
#include "ntfs/ntfs_builder.h"
#include "results/scan_log_registry.h"
#include "support/engine_tree.h"

namespace {

namespace fs = std::filesystem;
using torvane::CFastNtfsRecovery;
using torvane::FoundFile;
using torvane::ScanLogRegistry;
using torvane::testing::MftRecordBuilder;
using torvane::testing::SyntheticNtfs;

constexpr uint32_t kRecords = 50'000;
constexpr uint32_t kDeletedFiles = 5'000;
constexpr uint32_t kLargeFiles = 200;
constexpr uint32_t kLargeClusters = 64;
constexpr uint64_t kVolumeClusters = 32'768;  // 128 MiB

fs::path MakeStandIn() {
    const fs::path path = fs::temp_directory_path() / "torvane-bench-ntfs-standin-v2.img";
    std::error_code ec;
    if (fs::file_size(path, ec) == kVolumeClusters * SyntheticNtfs::kClusterSize)
        return path;
    SyntheticNtfs volume(kVolumeClusters, kRecords);
    uint32_t next = 16;
    // Live folders: 100 chains of six levels below the root; level k of chain c.
    std::vector<std::vector<uint32_t>> chains(100);
    for (auto& chain : chains) {
        uint32_t parent = 5;
        for (int level = 1; level <= 6; ++level) {
            const uint32_t n = next++;
            const std::u16string name = u"folder" + std::u16string(1, char16_t(u'0' + level));
            volume.PutRecord(n, MftRecordBuilder(n, 3).FileName(parent, name).Build());
            chain.push_back(n);
            parent = n;
        }
    }
    uint64_t dataCluster = volume.FirstDataCluster();
    const std::vector<uint8_t> small = torvane::testing::PatternBytes(300, 1);
    for (uint32_t i = 0; i < kDeletedFiles; ++i) {
        const uint32_t n = next++;
        const uint32_t parent = chains[i % chains.size()][2 + i % 4];  // levels 3 to 6
        const std::string ascii = "deleted " + std::to_string(i) + ".bin";
        const std::u16string name(ascii.begin(), ascii.end());
        MftRecordBuilder record(n, 0);
        record.FileName(parent, name);
        if (i < kLargeFiles) {
            const uint64_t bytes = uint64_t{kLargeClusters} * SyntheticNtfs::kClusterSize;
            volume.PutBytes(dataCluster, torvane::testing::PatternBytes(bytes, i));
            record.NonResidentData({{kLargeClusters, static_cast<int64_t>(dataCluster)}}, bytes);
            dataCluster += kLargeClusters;
        } else {
            record.ResidentData(small);
        }
        volume.PutRecord(n, record.Build());
    }
    // Every other record is a live file in the root.
    while (next < kRecords) {
        const uint32_t n = next++;
        volume.PutRecord(n, MftRecordBuilder(n, 1).FileName(5, u"live.txt").Build());
    }
    volume.WriteTo(path);
    return path;
}

const fs::path& Image() {
    static const fs::path path = [] {
        if (torvane::bench::MissingBenchImage(torvane::bench::kNtfsBenchImage).empty())
            return torvane::bench::BenchImagePath(torvane::bench::kNtfsBenchImage);
        return MakeStandIn();
    }();
    return path;
}

// A scan log root of its own for every scan, so that each scan starts a fresh log.
fs::path FreshLogRoot() {
    static int counter = 0;
    const fs::path root =
        fs::temp_directory_path() / ("torvane-bench-ntfs-logs-" + std::to_string(counter++));
    fs::remove_all(root);
    return root;
}

// Records the MFT's runs cover: what the file pass reads and parses.
uint64_t MftRecordCount(CFastNtfsRecovery& engine) {
    const torvane::NtfsGeometry& g = engine.volume().geometry();
    uint64_t sectors = 0;
    for (const torvane::MftExtent& e : engine.volume().mftExtents())
        sectors += e.length * static_cast<uint64_t>(g.sectorsPerCluster);
    return sectors / g.sectorsPerRecord;
}

void BM_FastNtfsScan(benchmark::State& state) {
    uint64_t items = 0;
    uint64_t mftRecords = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const fs::path root = FreshLogRoot();
        state.ResumeTiming();
        {
            ScanLogRegistry registry(root);
            CFastNtfsRecovery engine(registry);
            if (engine.OpenImage(Image(), 1001) != 0 || engine.Scan("") != 0) {
                state.SkipWithError("the scan failed");
                return;
            }
            items = engine.GetItemCount();
            mftRecords = MftRecordCount(engine);
        }
        state.PauseTiming();
        fs::remove_all(root);
        state.ResumeTiming();
    }
    state.counters["mft_records_per_s"] = benchmark::Counter(
        static_cast<double>(mftRecords), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["items_found"] = static_cast<double>(items);
    state.SetLabel(Image().filename().string());
}
BENCHMARK(BM_FastNtfsScan)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void BM_FastNtfsRecover(benchmark::State& state) {
    const fs::path root = FreshLogRoot();
    ScanLogRegistry registry(root);
    CFastNtfsRecovery engine(registry);
    if (engine.OpenImage(Image(), 1001) != 0 || engine.Scan("") != 0) {
        state.SkipWithError("the scan failed");
        return;
    }
    // Every deleted file the scan lists.
    std::vector<FoundFile> files;
    uint64_t bytes = 0;
    for (const auto& [path, listed] : torvane::testing::ListTree(engine)) {
        if (!listed.record.isFolder) {
            files.push_back(listed.record);
            bytes += listed.record.size;
        }
    }
    const fs::path out = root / "out";
    for (auto _ : state) {
        for (size_t i = 0; i < files.size(); ++i)
            torvane::bench::Check(engine.Recover(&files[i], out / std::to_string(i), 0), "Recover");
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes * state.iterations()));
    state.counters["files"] = static_cast<double>(files.size());
    fs::remove_all(root);
}
BENCHMARK(BM_FastNtfsRecover)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

fs::path CatCopyFolder() {
    return fs::temp_directory_path() / "torvane-bench-ntfs-cat";
}
const int kYardsticks = (torvane::bench::RegisterCatYardsticks(Image, CatCopyFolder), 0);

}  // namespace
