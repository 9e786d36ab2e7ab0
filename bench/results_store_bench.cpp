// The result store at scale: 1,000,000 records in 10,000 folders.
//
//   build/bench/torvane_results_bench [--benchmark_filter=...]
// The store is built once in a scratch folder below $TMPDIR (removed at exit). One folder holds
// 10,000 files; ten folders form a chain ten levels deep; the rest spread evenly. Each folder's
// records are appended together, as a directory walk finds them. Every measurement runs with the
// main file in the page cache, and BM_ReadMainFile (one sequential pass over the main file) is the
// yardstick: SelectByType should stay within twice it, appending and flushing within three times.
// BM_RawWrite shows what the file system alone takes to write the same bytes.
// The "peak_rss_mb" counter is the process's peak resident memory so far.
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "checked.h"
#include "platform/file_handle.h"
#include "results/record_reader.h"
#include "results/relation.h"
#include "results/result_store.h"
#include "results/scan_log_registry.h"

namespace {

using namespace torvane;

constexpr uint32_t kRecords = 1'000'000;
constexpr uint32_t kFolders = 10'000;
constexpr uint32_t kBigFolder = 5'000;
constexpr uint32_t kBigFolderFiles = 10'000;
constexpr uint32_t kChainFolders = 10;  // folders 0..9: each inside the one before
constexpr uint32_t kLocatorBase = 1'000;
constexpr RelationKey kRootKey = 2;  // a FAT32 root cluster at depth 0
const char* const kExtensions[] = {"jpg", "png", "doc", "mp3", "txt",
                                   "xyz", "mov", "zip", "pdf", "dat"};

double PeakRssMb() {
    struct rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

struct FolderPlan {
    std::vector<uint32_t> parent;  // kFolders = the root
    std::vector<uint32_t> depth;   // depth of the folder itself (root's children: 1)
    std::vector<uint32_t> files;
    std::vector<std::vector<uint32_t>> children;
};

FolderPlan MakePlan() {
    FolderPlan plan;
    plan.parent.resize(kFolders);
    plan.depth.resize(kFolders);
    plan.files.assign(kFolders, 0);
    plan.children.resize(kFolders + 1);
    for (uint32_t i = 0; i < kFolders; ++i) {
        if (i == 0) {
            plan.parent[i] = kFolders;
        } else if (i < kChainFolders) {
            plan.parent[i] = i - 1;
        } else {
            plan.parent[i] = i / 10 < kChainFolders ? kFolders : i / 10;
        }
        plan.depth[i] = plan.parent[i] == kFolders ? 1 : plan.depth[plan.parent[i]] + 1;
        plan.children[plan.parent[i]].push_back(i);
    }
    const uint32_t spread = kRecords - kFolders - kBigFolderFiles;
    for (uint32_t i = 0; i < kFolders; ++i)
        plan.files[i] = i == kBigFolder ? kBigFolderFiles : spread / (kFolders - 1);
    return plan;
}

// "<prefix><number>[.<extension>]", made without printf so that the benchmark measures the store.
std::string_view NumberedName(std::string_view prefix, uint32_t number,
                              std::string_view extension) {
    static char text[64];
    char* end = std::copy(prefix.begin(), prefix.end(), text);
    end = std::to_chars(end, text + 40, number).ptr;
    if (!extension.empty()) {
        *end++ = '.';
        end = std::copy(extension.begin(), extension.end(), end);
    }
    return {text, static_cast<size_t>(end - text)};
}

// Appends the whole store, folder by folder in breadth-first order, and flushes it.
void FillStore(ResultStore& store, const FolderPlan& plan, bool folderNames) {
    uint32_t fileNumber = 0;
    auto keyOf = [&](uint32_t folder) {
        return folder == kFolders ? kRootKey
                                  : MakeRelationKey(kLocatorBase + folder, plan.depth[folder]);
    };
    // One record filled again for each file, as an engine fills its entry: the benchmark then
    // measures the store rather than the clearing of a fresh 352-byte struct per file.
    FoundFile file;
    auto addFiles = [&](uint32_t folder, uint32_t count) {
        for (uint32_t k = 0; k < count; ++k, ++fileNumber) {
            file.engineKind = engine_kind::kFastFat;
            file.locator = 100'000 + fileNumber;
            file.size = 4096;
            file.SetName(NumberedName("FILE", fileNumber, kExtensions[fileNumber % 10]));
            bench::Check(store.Append(&file), "Append");
            store.Relate(keyOf(folder), static_cast<int32_t>(file.recordNumber), file.locator);
        }
    };
    std::vector<uint32_t> queue = {kFolders};
    for (size_t next = 0; next < queue.size(); ++next) {
        const uint32_t folder = queue[next];
        if (folder != kFolders)
            addFiles(folder, plan.files[folder]);
        for (const uint32_t child : plan.children[folder]) {
            FoundFile record;
            record.isFolder = 1;
            record.locator = kLocatorBase + child;
            record.SetName(NumberedName("DIR", child, ""));
            bench::Check(store.Append(&record), "Append");
            std::optional<std::string_view> folderName;
            if (folderNames)
                folderName = record.Name();
            store.Relate(keyOf(folder), static_cast<int32_t>(record.recordNumber), record.locator,
                         folderName);
            queue.push_back(child);
        }
    }
    // What is left over goes to the root, so the store holds exactly kRecords.
    addFiles(kFolders, kRecords - static_cast<uint32_t>(store.StoredCount()));
    bench::Check(store.FlushStore(), "FlushStore");
}

// The scratch root with two logs: one with folder names, one without (its folder paths come
// from the main file).
class Scratch {
  public:
    Scratch() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "torvane-results-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            std::abort();
        root_ = pattern;
        registry_ = std::make_unique<ScanLogRegistry>(root_ / "ScanLog");
        bench::Check(registry_->StartNewLogFolder(), "StartNewLogFolder");
        plan_ = MakePlan();
        for (const bool names : {true, false}) {
            ResultStore store(*registry_);
            bench::Check(store.OpenStore(LogName(names)), "OpenStore");
            FillStore(store, plan_, names);
        }
    }
    ~Scratch() {
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }

    static std::string LogName(bool names) { return names ? "Fast_2_named" : "Fast_2_unnamed"; }
    ScanLogRegistry& registry() { return *registry_; }
    const FolderPlan& plan() const { return plan_; }
    std::filesystem::path MainFile() const {
        return std::filesystem::path(registry_->CurrentLogFolder()) / LogName(true);
    }

  private:
    std::filesystem::path root_;
    std::unique_ptr<ScanLogRegistry> registry_;
    FolderPlan plan_;
};

Scratch& TheScratch() {
    static Scratch scratch;
    return scratch;
}

// An open store over the named log, kept across benchmarks.
ResultStore& OpenLog(bool names) {
    static std::unique_ptr<ResultStore> stores[2];
    auto& store = stores[names ? 1 : 0];
    if (!store) {
        store = std::make_unique<ResultStore>(TheScratch().registry());
        bench::Check(store->OpenStore(Scratch::LogName(names)), "OpenStore");
    }
    return *store;
}

void Finish(benchmark::State& state) {
    state.counters["peak_rss_mb"] = PeakRssMb();
}

void BM_ReadMainFile(benchmark::State& state) {
    const std::filesystem::path path = TheScratch().MainFile();
    std::vector<uint8_t> block(16 * kAppendBufferBytes);
    uint64_t size = 0;
    for (auto _ : state) {
        FileHandle file;
        bench::Check(FileHandle::OpenReadOnly(path, &file), "OpenReadOnly");
        bench::Check(file.Size(&size), "Size");
        uint64_t sum = 0;
        for (uint64_t offset = 0; offset < size; offset += block.size()) {
            const size_t length =
                static_cast<size_t>(std::min<uint64_t>(block.size(), size - offset));
            bench::Check(ReadExactAt(file, offset, std::span(block.data(), length)), "ReadExactAt");
            sum += block[0];
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
    Finish(state);
}

void BM_AppendAndFlush(benchmark::State& state) {
    Scratch& scratch = TheScratch();
    int round = 0;
    for (auto _ : state) {
        const std::string name = "Fast_2_append" + std::to_string(round++);
        {
            ResultStore store(scratch.registry());
            bench::Check(store.OpenStore(name), "OpenStore");
            FillStore(store, scratch.plan(), true);
            store.CloseStore();
        }
        state.PauseTiming();
        const std::string base = scratch.registry().CurrentLogFolder() + name;
        for (const char* suffix : {"", "_Relation", "_DirInfo"})
            std::filesystem::remove(base + suffix);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kRecords);
    Finish(state);
}

// The file system's own cost of the append: the same bytes written in the same 69200-byte pieces
// to a new file, without any record work. With state.range(0) = 1 the space is first reserved
// ahead in 64 MiB steps, as the store does.
void BM_RawWrite(benchmark::State& state) {
    const std::filesystem::path path =
        std::filesystem::path(TheScratch().registry().CurrentLogFolder()) / "raw-write";
    const bool reserve = state.range(0) != 0;
    constexpr uint64_t kTotal = uint64_t{kRecords} * kFoundFileSize;
    constexpr uint64_t kReserveStep = 64ULL << 20;
    std::vector<uint8_t> piece(kAppendBufferBytes, 0x5A);
    for (auto _ : state) {
        FileHandle file;
        bench::Check(FileHandle::OpenReadWrite(path, &file, 0600), "OpenReadWrite");
        uint64_t reserved = 0;
        for (uint64_t offset = 0; offset < kTotal; offset += piece.size()) {
            if (reserve && offset + piece.size() > reserved) {
                ::fallocate(file.fd(), FALLOC_FL_KEEP_SIZE, static_cast<off_t>(reserved),
                            static_cast<off_t>(offset + piece.size() + kReserveStep - reserved));
                reserved = offset + piece.size() + kReserveStep;
            }
            bench::Check(WriteAt(file, offset, piece), "WriteAt");
        }
        if (reserve)
            bench::Check(file.Truncate(kTotal), "Truncate");
        file.Close();
        state.PauseTiming();
        std::filesystem::remove(path);
        state.ResumeTiming();
    }
    Finish(state);
}

void BM_Reopen(benchmark::State& state) {
    for (auto _ : state) {
        ResultStore store(TheScratch().registry());
        bench::Check(store.OpenStore(Scratch::LogName(true)), "OpenStore");
        benchmark::DoNotOptimize(store.StoredCount());
    }
    Finish(state);
}

void BM_ListFolder(benchmark::State& state) {
    ResultStore& store = OpenLog(true);
    const RelationKey key =
        MakeRelationKey(kLocatorBase + kBigFolder, TheScratch().plan().depth[kBigFolder]);
    std::vector<FoundFile> list;
    for (auto _ : state) {
        bench::Check(store.ListFolder(key, &list), "ListFolder");
        benchmark::DoNotOptimize(list.data());
    }
    if (list.size() != kBigFolderFiles)
        state.SkipWithError("wrong listing");
    Finish(state);
}

// The first count of a freshly opened store includes the one pass that builds the index.
void BM_CountFolderFilesFirst(benchmark::State& state) {
    uint64_t count = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ResultStore store(TheScratch().registry());
        bench::Check(store.OpenStore(Scratch::LogName(true)), "OpenStore");
        state.ResumeTiming();
        bench::Check(store.CountFolderFiles(0, &count), "CountFolderFiles");
        state.PauseTiming();
        store.CloseStore();
        state.ResumeTiming();
    }
    state.counters["files"] = static_cast<double>(count);
    Finish(state);
}

void BM_CountFolderFiles(benchmark::State& state) {
    ResultStore& store = OpenLog(true);
    uint64_t count = 0;
    for (auto _ : state)
        bench::Check(store.CountFolderFiles(0, &count), "CountFolderFiles");
    if (count != kRecords - kFolders)
        state.SkipWithError("wrong count");
    state.counters["files"] = static_cast<double>(count);
    Finish(state);
}

void BM_SelectByType(benchmark::State& state) {
    ResultStore& store = OpenLog(true);
    // A fresh result list per search (state.range(0) = 1) pays for the first touch of its
    // memory; a list kept by the caller (0) does not.
    const bool fresh = state.range(0) != 0;
    std::vector<FoundFile> kept;
    size_t taken = 0;
    for (auto _ : state) {
        std::vector<FoundFile> own;
        std::vector<FoundFile>& found = fresh ? own : kept;
        bench::Check(store.SelectByType("*.jpg", &found), "SelectByType");
        benchmark::DoNotOptimize(found.data());
        taken = found.size();
    }
    state.counters["taken"] = static_cast<double>(taken);
    Finish(state);
}

// A file in the deepest folder of the chain: ten folders above it.
void FolderChainOf(benchmark::State& state, bool names) {
    ResultStore& store = OpenLog(names);
    const RelationKey key = MakeRelationKey(kLocatorBase + kChainFolders - 1,
                                            TheScratch().plan().depth[kChainFolders - 1]);
    std::vector<FoundFile> list;
    bench::Check(store.ListFolder(key, &list), "ListFolder");
    if (list.empty()) {
        state.SkipWithError("no deep file");
        return;
    }
    std::vector<FoundFile> chain;
    for (auto _ : state) {
        bench::Check(store.FolderChain(&list[0], &chain), "FolderChain");
        benchmark::DoNotOptimize(chain.data());
    }
    if (chain.size() != kChainFolders)
        state.SkipWithError("wrong chain");
    Finish(state);
}

void BM_FolderChainByNames(benchmark::State& state) {
    FolderChainOf(state, true);
}
void BM_FolderChainByMainFile(benchmark::State& state) {
    FolderChainOf(state, false);
}

BENCHMARK(BM_ReadMainFile)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_AppendAndFlush)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RawWrite)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->ArgName("reserve")
    ->Arg(0)
    ->Arg(1);
BENCHMARK(BM_Reopen)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListFolder)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CountFolderFilesFirst)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_CountFolderFiles)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SelectByType)->Unit(benchmark::kMillisecond)->ArgName("fresh_list")->Arg(0)->Arg(1);
BENCHMARK(BM_FolderChainByNames)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FolderChainByMainFile)->Unit(benchmark::kMicrosecond);

}  // namespace
