// The results page over a synthetic scan log, offscreen.
//
//   build/bench/torvane_results_page_bench [--benchmark_filter=...]
//   build/bench/torvane_results_page_bench --memory
//
// The log is written once below $TMPDIR (removed at exit) through the result store, as a scan
// writes it: 100 folders of 1,000 files each, every file "IMG_<n>.jpg" with its own size and time,
// and ten PNG files beside them. The type search by reference gives the page its results, and
// every row, sort key and folder path is read back from that log. Each benchmark times one step
// a user takes on the node of 100,000 JPEG files (target: under 200 ms each): opening it, turning
// a page, sorting by name, size and path, filtering by name and by size, checking it whole.
//
// --memory instead writes 1,000,000 files (ten types of 100,000) and reports the process's
// resident memory before and after they are loaded into the page and its first node sorted
// (target: under 150 MB in all).
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QTreeWidget>
#include <QWidget>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "checked.h"
#include "results/relation.h"
#include "results/scan_log_engine.h"
#include "results/type_selection.h"
#include "ui/kit/list_ex.h"
#include "ui/kit/pagination.h"
#include "ui/kit/skin_loader.h"
#include "ui/results/file_list_sort.h"
#include "ui/results/file_type_catalogue.h"
#include "ui/results/results_page.h"
#include "workflow/found_file_list.h"

namespace {

using namespace torvane;
namespace fs = std::filesystem;

// A scan-log engine over a log written here rather than by a scan; only the slots the results
// page uses answer.
class SyntheticLogEngine final : public ScanLogEngine {
  public:
    explicit SyntheticLogEngine(ScanLogRegistry& registry) : ScanLogEngine(registry) {}
    ErrorCode OpenImage(const fs::path&, uint16_t) override { return err::kNotSupported; }
    ErrorCode OpenDisk(int, uint64_t, uint64_t, uint16_t) override { return err::kNotSupported; }
    ErrorCode Scan(std::string_view) override { return err::kNotSupported; }
    ErrorCode Recover(const FoundFile*, const fs::path&, int) override {
        return err::kNotSupported;
    }
    int NextFreeExtent(uint64_t*, uint64_t*) override { return 0; }
    ErrorCode BuildAllocationMap() override { return err::kNotSupported; }
    ErrorCode ExtractForPreview(const FoundFile*, std::string*, std::span<uint8_t>, size_t*,
                                PercentCallback, void*) override {
        return err::kNotSupported;
    }

    // `folders` folders under the root with `perFolder` files each, the extensions taken in
    // turn from `extensions`, then `pngs` PNG files in the root.
    void Write(uint32_t folders, uint32_t perFolder, const std::vector<std::string>& extensions,
               uint32_t pngs) {
        bench::Check(OpenNewStore("Fast_1"), "OpenNewStore");
        constexpr uint32_t kFolderLocatorBase = 1'000'000'000;
        FoundFile file;
        file.engineKind = engine_kind::kFastFat;
        file.isDeleted = 1;
        uint32_t number = 0;
        char text[64];
        for (uint32_t f = 0; f < folders; ++f) {
            FoundFile folder;
            folder.engineKind = engine_kind::kFastFat;
            folder.isFolder = 1;
            folder.isDeleted = 1;
            folder.locator = kFolderLocatorBase + f;
            const int length = std::snprintf(text, sizeof text, "%03u_CAMERA", f);
            folder.SetName(std::string_view(text, static_cast<size_t>(length)));
            bench::Check(store_->Append(&folder), "Append");
            store_->Relate(MakeRelationKey(0, 0), static_cast<int32_t>(folder.recordNumber),
                           folder.locator, folder.Name());
            for (uint32_t k = 0; k < perFolder; ++k, ++number) {
                // Sizes and times in an order of their own, so that sorting has work to do.
                const uint32_t scrambled = (number * 2'654'435'761u) % 1'000'003u;
                file.locator = 100 + number;
                file.size = 1000 + scrambled;
                file.writeTime = 130'000'000'000'000'000ull + uint64_t{scrambled} * 10'000'000;
                file.creationTime = file.writeTime - 3'600'0000000ull;
                const std::string& extension = extensions[number % extensions.size()];
                const int n =
                    std::snprintf(text, sizeof text, "IMG_%07u.%s", number, extension.c_str());
                file.SetName(std::string_view(text, static_cast<size_t>(n)));
                bench::Check(store_->Append(&file), "Append");
                store_->Relate(MakeRelationKey(folder.locator, 1),
                               static_cast<int32_t>(file.recordNumber), file.locator);
            }
        }
        for (uint32_t k = 0; k < pngs; ++k, ++number) {
            file.locator = 100 + number;
            file.size = 2048;
            const int n = std::snprintf(text, sizeof text, "shot %u.png", k);
            file.SetName(std::string_view(text, static_cast<size_t>(n)));
            bench::Check(store_->Append(&file), "Append");
            store_->Relate(MakeRelationKey(0, 0), static_cast<int32_t>(file.recordNumber),
                           file.locator);
        }
        bench::Check(FlushLog(), "FlushLog");
    }

  protected:
    uint32_t FolderKey(const FoundFile* folder) const override {
        return folder == nullptr ? 0 : folder->locator;
    }
};

// A scratch scan-log root, a synthetic log in it, its search results and the two pages.
class Rig {
  public:
    Rig(uint32_t folders, uint32_t perFolder, const std::vector<std::string>& extensions,
        uint32_t pngs) {
        std::string pattern = (fs::temp_directory_path() / "torvane-page-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            std::abort();
        root_ = pattern;
        registry_ = std::make_unique<ScanLogRegistry>(root_ / "ScanLog");
        bench::Check(registry_->StartNewLogFolder(), "StartNewLogFolder");
        engine_ = std::make_unique<SyntheticLogEngine>(*registry_);
        engine_->Write(folders, perFolder, extensions, pngs);
        ui::SkinLoader loader;
        typesLayout_.reset(loader.LoadLayout("FileType", nullptr));
        resultsLayout_.reset(loader.LoadLayout("RecoverFile", nullptr));
        if (!typesLayout_ || !resultsLayout_) {
            std::fprintf(stderr, "cannot load the page layouts\n");
            std::exit(EXIT_FAILURE);
        }
        types_ = std::make_unique<ui::FileTypePage>(typesLayout_.get());
        types_->SelectAllTypes();
        FoundRefs refs;
        bench::Check(engine_->FindRefsByType(BuildTypeFilter(SelectedTypes()), &refs),
                     "FindRefsByType");
        results_ = workflow::FoundFileList(*engine_, std::move(refs));
        page_ = std::make_unique<ui::ResultsPage>(resultsLayout_.get());
        resultsLayout_->resize(1000, 420);
    }
    ~Rig() {
        page_.reset();
        engine_.reset();
        std::error_code ec;
        fs::remove_all(root_, ec);
    }

    void Show() { page_->ShowResults(&results_, engine_.get()); }
    ui::ResultsPage& page() { return *page_; }
    QWidget& layout() { return *resultsLayout_; }
    const workflow::FoundFileList& results() const { return results_; }
    void Select(std::string_view key) { page_->TypeTree()->setCurrentItem(page_->NodeItem(key)); }
    QLineEdit* Edit(const char* name) { return resultsLayout_->findChild<QLineEdit*>(name); }

  private:
    fs::path root_;
    std::unique_ptr<ScanLogRegistry> registry_;
    std::unique_ptr<SyntheticLogEngine> engine_;
    std::unique_ptr<QWidget> typesLayout_;
    std::unique_ptr<QWidget> resultsLayout_;
    std::unique_ptr<ui::FileTypePage> types_;
    workflow::FoundFileList results_;
    std::unique_ptr<ui::ResultsPage> page_;
};

// Made on first use, destroyed before the application object.
std::unique_ptr<Rig>& RigSlot() {
    static std::unique_ptr<Rig> rig;
    return rig;
}

Rig& TheRig() {
    if (!RigSlot())
        RigSlot() = std::make_unique<Rig>(100, 1000, std::vector<std::string>{"jpg"}, 10);
    return *RigSlot();
}

// The page on the PNG node, so that a step can open the JPEG node afresh.
void ShowSmallNode(benchmark::State& state) {
    state.PauseTiming();
    TheRig().Select("png");
    state.ResumeTiming();
}

void CheckShown(benchmark::State& state, size_t files) {
    if (TheRig().page().ShownFileCount() != files)
        state.SkipWithError("the node shows the wrong number of files");
}

void BM_ShowResults(benchmark::State& state) {
    for (auto _ : state)
        TheRig().Show();  // the tree of 100,010 files, and the JPEG node opened
    CheckShown(state, 100'000);
}

void BM_OpenNode(benchmark::State& state) {
    TheRig().Show();
    for (auto _ : state) {
        ShowSmallNode(state);
        TheRig().Select("jpg");
    }
    CheckShown(state, 100'000);
}

void BM_NextPage(benchmark::State& state) {
    TheRig().Show();
    ui::Pagination* pages = TheRig().page().Pages();
    int page = 1;
    for (auto _ : state) {
        page = page % pages->PageCount() + 1;
        emit pages->pageChanged(page);
    }
}

// A sort as the first click on the header gives it: the node's keys are read from the log too.
void SortBenchmark(benchmark::State& state, ui::FileColumn column) {
    TheRig().Show();
    for (auto _ : state) {
        ShowSmallNode(state);
        state.PauseTiming();
        TheRig().Select("jpg");
        state.ResumeTiming();
        TheRig().page().SortBy(static_cast<int>(column));
    }
    CheckShown(state, 100'000);
}

void BM_SortByName(benchmark::State& state) {
    SortBenchmark(state, ui::FileColumn::kName);
}
void BM_SortBySize(benchmark::State& state) {
    SortBenchmark(state, ui::FileColumn::kSize);
}
void BM_SortByPath(benchmark::State& state) {
    SortBenchmark(state, ui::FileColumn::kPath);
}

// Sorting again by another column, the keys already read.
void BM_SortAgain(benchmark::State& state) {
    TheRig().Show();
    TheRig().page().SortBy(static_cast<int>(ui::FileColumn::kName));
    for (auto _ : state)
        TheRig().page().SortBy(static_cast<int>(ui::FileColumn::kSize));
}

// Typing a filter into the field: the first character reads the keys, later ones narrow.
void BM_FilterByName(benchmark::State& state) {
    TheRig().Show();
    QLineEdit* name = TheRig().Edit("NameFilterEdit");
    for (auto _ : state) {
        ShowSmallNode(state);
        state.PauseTiming();
        name->clear();
        TheRig().Select("jpg");
        state.ResumeTiming();
        name->setText("IMG_00");
        name->setText("IMG_004");
    }
    CheckShown(state, 10'000);
    name->clear();
}

void BM_FilterBySize(benchmark::State& state) {
    TheRig().Show();
    QLineEdit* atLeast = TheRig().Edit("SizeMinEdit");
    for (auto _ : state) {
        ShowSmallNode(state);
        state.PauseTiming();
        atLeast->clear();
        TheRig().Select("jpg");
        state.ResumeTiming();
        atLeast->setText("500 KB");
    }
    atLeast->clear();
}

void BM_CheckWholeNode(benchmark::State& state) {
    TheRig().Show();
    QCheckBox* all = TheRig().page().AllBox();
    for (auto _ : state)
        all->click();  // checks all 100,000, then unchecks them on the next round
}

BENCHMARK(BM_ShowResults)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_OpenNode)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_NextPage)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_SortByName)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_SortBySize)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_SortByPath)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_SortAgain)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_FilterByName)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_FilterBySize)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_CheckWholeNode)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// Resident and peak resident memory in MiB, from /proc/self/status.
std::pair<double, double> MemoryMb() {
    std::ifstream status("/proc/self/status");
    double rss = 0;
    double peak = 0;
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0)
            rss = std::strtod(line.c_str() + 6, nullptr) / 1024;
        else if (line.rfind("VmHWM:", 0) == 0)
            peak = std::strtod(line.c_str() + 6, nullptr) / 1024;
    }
    return {rss, peak};
}

int MeasureMemory() {
    const auto report = [](const char* stage) {
        const auto [rss, peak] = MemoryMb();
        std::printf("%-46s resident %7.1f MiB, peak %7.1f MiB\n", stage, rss, peak);
    };
    report("Qt started");
    Rig rig(1000, 1000, {"jpg", "png", "mp3", "mov", "doc", "pdf", "zip", "txt", "gif", "avi"}, 0);
    report("1,000,000 files written and searched");
    rig.layout().show();
    rig.Show();
    QApplication::processEvents();
    std::printf("%zu results, %zu files in the first node\n", rig.results().size(),
                rig.page().ShownFileCount());
    report("loaded into the page, first node shown");
    rig.page().SortBy(static_cast<int>(ui::FileColumn::kName));
    QApplication::processEvents();
    report("first node sorted by name");
    rig.page().AllBox()->click();
    QApplication::processEvents();
    std::printf("%zu checked\n", rig.page().CheckedCount());
    report("first node checked");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    if (argc > 1 && std::strcmp(argv[1], "--memory") == 0)
        return MeasureMemory();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    RigSlot().reset();
    return 0;
}
