// The deep scan on real FAT and NTFS images: the fast phase first, then a sweep of the free
// areas only, merged and sorted listings, carved duplicates left out of type searches, resumed
// scans that show what an uninterrupted one shows, and unreadable pieces that are skipped.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <set>

#include "deep/deep_scan_rig.h"
#include "deep/merged_results.h"
#include "engine/target_path.h"
#include "results/listing_order.h"
#include "results/scan_log_engine.h"
#include "support/fixture_manifest.h"
#include "support/loop_device.h"

namespace torvane {
namespace {

namespace fs = std::filesystem;
using testing::DeepScanRig;
using testing::Inventory;
using testing::ProgressRecorder;

// The free runs the fast engine reports, in the deep engine's sectors.
std::vector<SweepArea> FreeAreas(CProfessionalRecovery& engine) {
    std::vector<SweepArea> areas;
    IFileRecoveryParse* fast = engine.FastEngine();
    const uint64_t unit = engine.FastUnitSectors();
    uint64_t position = 0, length = 0;
    while (fast->NextFreeExtent(&position, &length) == 1 && length != 0) {
        areas.push_back({position * unit, length * unit});
        position += length;
    }
    return areas;
}

// Every record of the carving log, read by number up to the first that is not there: also the
// carved files that listings leave out as copies of file-system files.
std::vector<FoundFile> CarvedRecords(CProfessionalRecovery& engine) {
    std::vector<FoundFile> carved;
    std::vector<FoundFile> one;
    for (uint32_t number = 1;; ++number) {
        const FoundRef ref{number, 0, CProfessionalRecovery::kCarvedPart};
        if (engine.ReadFound(std::span(&ref, 1), &one) != err::kSuccess || one.size() != 1)
            return carved;
        carved.push_back(one[0]);
    }
}

bool InAreas(const std::vector<SweepArea>& areas, uint64_t sector) {
    for (const SweepArea& area : areas) {
        if (sector >= area.start && sector < area.start + area.length)
            return true;
    }
    return false;
}

TEST(DeepScanTest, HealthyVolumeRunsTheFastPhaseThenSweepsOnlyFreeAreas) {
    for (const std::string_view name : {"fat32", "ntfs512", "ntfs4k"}) {
        SCOPED_TRACE(name);
        DeepScanRig rig;
        auto engine = rig.OpenImage(testing::FixtureImagePath(name));
        ASSERT_NE(engine->FastEngine(), nullptr);
        ProgressRecorder progress;
        ASSERT_EQ(engine->SetCallbacks(ProgressRecorder::Callback, nullptr, &progress, 100), 0);
        ASSERT_EQ(engine->Scan(""), 0);

        // Fast phase under scale 9 first, then the sweep under 90 from 9 %, then 100 %.
        const auto& calls = progress.calls;
        ASSERT_GE(calls.size(), 3u);
        EXPECT_EQ(calls.front().scale, 9);
        const auto sweepStart =
            std::find_if(calls.begin(), calls.end(), [](const auto& c) { return c.scale == 90; });
        ASSERT_NE(sweepStart, calls.end());
        EXPECT_TRUE(std::all_of(calls.begin(), sweepStart, [](auto& c) { return c.scale == 9; }));
        EXPECT_GE(sweepStart->progress * 90 / 100, 9);
        EXPECT_EQ(calls.back().progress, 100);
        EXPECT_EQ(calls.back().scale, 100);
        // The bar never goes back, also while the carving engine measures a file.
        const auto shown = [](const testing::ProgressCall& c) {
            return c.progress * c.scale / 100;
        };
        const auto back = std::adjacent_find(calls.begin(), calls.end(),
                                             [&](auto& a, auto& b) { return shown(b) < shown(a); });
        EXPECT_EQ(back, calls.end()) << shown(*back) << " % then " << shown(*(back + 1)) << " %";

        // The sweep covered exactly the free runs, which are fewer than the volume's sectors.
        const std::vector<SweepArea> free = FreeAreas(*engine);
        uint64_t freeSectors = 0;
        for (const SweepArea& area : free)
            freeSectors += area.length;
        const uint64_t volumeSectors = fs::file_size(testing::FixtureImagePath(name)) / 512;
        EXPECT_GT(freeSectors, 0u);
        EXPECT_LT(freeSectors, volumeSectors);
        EXPECT_EQ(sweepStart->total, freeSectors);
        EXPECT_EQ((calls.end() - 2)->done, freeSectors);

        // The root merges every part's root, files before folders, each group by name.
        std::vector<FoundFile> root;
        ASSERT_EQ(engine->ListChildren(nullptr, 0, &root), 0);
        EXPECT_TRUE(std::is_sorted(root.begin(), root.end(), ListsBefore));

        // Nothing the sweep carved lies in allocated space.
        const std::vector<FoundFile> carved = CarvedRecords(*engine);
        for (const FoundFile& file : carved)
            EXPECT_TRUE(InAreas(free, file.entrySector)) << file.Name();
        EXPECT_GT(carved.size(), 0u);
        std::vector<FoundFile> fastRoot;
        ASSERT_EQ(engine->FastEngine()->ListChildren(nullptr, 0, &fastRoot), 0);
        for (const FoundFile& item : fastRoot) {
            EXPECT_TRUE(std::any_of(root.begin(), root.end(), [&](const FoundFile& r) {
                return r.engineKind == item.engineKind && r.Name() == item.Name();
            })) << item.Name();
        }
    }
}

// Cancelled in the fast phase, a deep scan is not registered and gives its folder number back.
TEST(DeepScanTest, CancelInTheFastPhaseRegistersNothing) {
    DeepScanRig rig;
    auto engine = rig.OpenImage(testing::FixtureImagePath("ntfs512"));
    const uint64_t counter = rig.registry().folderCounter();
    struct CancelFast {
        static int Callback(void*, int, int scale, int, uint64_t, uint64_t, uint64_t, int) {
            return scale == 9 ? RESULT_CANCELLED : err::kSuccess;
        }
    };
    ASSERT_EQ(engine->SetCallbacks(CancelFast::Callback, nullptr, nullptr, 100), 0);
    EXPECT_EQ(engine->Scan(""), RESULT_CANCELLED);
    EXPECT_TRUE(rig.registry().entries().empty());
    EXPECT_EQ(rig.registry().folderCounter(), counter);
}

// Logs that cannot be written keep nothing the sweep would find: the scan fails, with or without
// a fast phase (which fails on its own log first), registers nothing and gives its folder back.
TEST(DeepScanTest, ScanWhoseLogsCannotBeWrittenFails) {
    DeepScanRig rig;
    const fs::path unknown = rig.CopyFixture("fat32");
    std::vector<char> zeros(512, 0);
    std::fstream(unknown, std::ios::binary | std::ios::in | std::ios::out).write(zeros.data(), 512);
    std::ofstream(rig.temp() / "not a folder") << "x";
    for (const fs::path& image : {unknown, testing::FixtureImagePath("fat32")}) {
        SCOPED_TRACE(image);
        ScanLogRegistry registry(rig.temp() / "not a folder" / "ScanLog");
        CProfessionalRecovery engine(registry);
        ASSERT_EQ(engine.OpenImage(image, 1001), 0);
        const uint64_t counter = registry.folderCounter();
        EXPECT_NE(engine.Scan(""), 0);
        EXPECT_TRUE(registry.entries().empty());
        EXPECT_EQ(registry.folderCounter(), counter);
    }
}

// A FAT32 volume whose boot sector is gone has no file system the factory knows: there is no fast
// phase, the whole range is swept from 9 % on, and the lost-directory engine finds its files.
TEST(DeepScanTest, UnknownFileSystemIsSweptWhole) {
    DeepScanRig rig;
    const fs::path image = rig.CopyFixture("fat32");
    std::vector<char> zeros(512, 0);
    std::fstream(image, std::ios::binary | std::ios::in | std::ios::out).write(zeros.data(), 512);
    auto engine = rig.OpenImage(image);
    EXPECT_EQ(engine->FastEngine(), nullptr);
    ProgressRecorder progress;
    ASSERT_EQ(engine->SetCallbacks(ProgressRecorder::Callback, nullptr, &progress, 100), 0);
    ASSERT_EQ(engine->Scan(""), 0);

    const auto& calls = progress.calls;
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls.front().scale, 90);
    EXPECT_EQ(calls.front().progress * calls.front().scale / 100, 9);
    EXPECT_EQ(calls.front().total, fs::file_size(image) / 512);
    EXPECT_EQ((calls.end() - 2)->done, fs::file_size(image) / 512);

    const Inventory inventory = testing::TakeInventory(*engine);
    std::set<std::string> names;
    for (const auto& [kind, path, size, sector] : inventory.listed) {
        if (kind == engine_kind::kProfessionalFat)
            names.insert(path.substr(path.rfind('/') + 1));
    }
    for (const char* planted : {"holiday.jpg", "budget.csv", "summary.txt", "!ain.c"})
        EXPECT_TRUE(names.contains(planted)) << planted;
    // Without the volume's allocation map the sweep cannot tell the live tree from the rest: an
    // entry is deleted as it says.
    std::vector<FoundFile> found;
    ASSERT_EQ(engine->FindByType("*.jpg|*.c", &found), 0);
    std::map<std::string, uint32_t> deleted;
    for (const FoundFile& file : found)
        deleted[std::string(file.Name())] = file.isDeleted;
    EXPECT_EQ(deleted["holiday.jpg"], 0u);
    EXPECT_EQ(deleted["!ain.c"], 1u);
}

// Deleted files on a real FAT volume, whose data the sweep carves again: a carved file is left
// out of a type search and of the root listing when a file-system file starts at its sector with
// its extension, or as the camera thumbnail ("thm") of a carved "jpg"; under another extension
// it is kept. A volume of 4 KiB sectors counts its records' sectors in its own units, the carved
// files in 512 bytes.
class DeepScanTypeSearchTest : public ::testing::TestWithParam<int> {};

TEST_P(DeepScanTypeSearchTest, TypeSearchAndRootLeaveOutCarvedCopiesOfFileSystemFiles) {
    DeepScanRig rig;
    const fs::path jpeg = rig.temp() / "picture.jpg";
    const fs::path png = rig.temp() / "picture.png";
    for (const fs::path& picture : {jpeg, png}) {
        ASSERT_EQ(testing::RunCommand({"convert", "-seed", "5", "-size", "120x80", "plasma:fractal",
                                       picture.string()})
                      .exitCode,
                  0);
    }
    const fs::path image = rig.temp() / "volume.img";
    ASSERT_EQ(testing::RunCommand(
                  {"mkfs.fat", "-S", std::to_string(GetParam()), "-C", image.string(), "8192"})
                  .exitCode,
              0);
    const std::pair<fs::path, const char*> files[] = {
        {jpeg, "a.jpg"}, {jpeg, "t.thm"}, {png, "c.dat"}, {png, "p.png"}};
    for (const auto& [from, name] : files) {
        ASSERT_EQ(testing::RunCommand(
                      {"mcopy", "-i", image.string(), from.string(), std::string("::/") + name})
                      .exitCode,
                  0);
    }
    for (const auto& [from, name] : files) {
        ASSERT_EQ(
            testing::RunCommand({"mdel", "-i", image.string(), std::string("::/") + name}).exitCode,
            0);
    }

    auto engine = rig.OpenImage(image);
    ASSERT_EQ(engine->Scan(""), 0);
    // All four pictures were carved again.
    EXPECT_EQ(CarvedRecords(*engine).size(), 4u);

    // The root listing keeps the carved files by the same rule as the search.
    std::vector<FoundFile> root;
    ASSERT_EQ(engine->ListChildren(nullptr, 0, &root), 0);
    std::vector<std::string> carvedAtRoot;
    for (const FoundFile& file : root) {
        if (file.engineKind == engine_kind::kSignature)
            carvedAtRoot.emplace_back(NameExtension(file.Name()));
    }
    EXPECT_EQ(carvedAtRoot, std::vector<std::string>{"png"});

    std::vector<FoundFile> found;
    ASSERT_EQ(engine->FindByType("*.jpg|*.thm|*.png|*.other", &found), 0);
    std::multiset<std::string> fileSystem;
    std::vector<std::string> kept;
    for (const FoundFile& file : found) {
        if (file.engineKind == engine_kind::kSignature)
            kept.emplace_back(NameExtension(file.Name()));
        else
            fileSystem.insert(std::string(NameExtension(file.Name())));
    }
    EXPECT_EQ(fileSystem, (std::multiset<std::string>{"dat", "jpg", "png", "thm"}));
    EXPECT_EQ(kept, std::vector<std::string>{"png"});
}

INSTANTIATE_TEST_SUITE_P(SectorSizes, DeepScanTypeSearchTest, ::testing::Values(512, 4096));

// Files finished as the receiver sees them: progress x scale / 100 reaching 100, with the code.
struct FinishedFiles {
    std::vector<std::pair<std::string, ErrorCode>> files;
    static int Callback(void* user, int progress, int scale, ErrorCode code, const char* target) {
        if (progress * scale / 100 == 100)
            static_cast<FinishedFiles*>(user)->files.emplace_back(target, code);
        return 0;
    }
};

// The slots go to the part that found an item; bad arguments give 87 and unknown engines
// nothing. Files and folders copied through the deep engine come out whole, and each copied file
// is reported finished under the receiver's own scale.
TEST(DeepScanTest, SlotsGoToThePartThatFoundTheItem) {
    DeepScanRig rig;
    auto engine = rig.OpenImage(testing::FixtureImagePath("fat32"));
    ASSERT_EQ(engine->Scan(""), 0);

    std::vector<FoundFile> listed;
    std::string path;
    EXPECT_EQ(engine->ListChildren(nullptr, 3, &listed), 87);
    EXPECT_EQ(engine->GetFolderPath(nullptr, &path), 87);
    EXPECT_EQ(engine->Recover(nullptr, rig.temp() / "x", 0), 87);
    size_t bytes = 0;
    EXPECT_EQ(engine->ExtractForPreview(nullptr, &path, {}, &bytes, nullptr, nullptr), 87);
    FoundFile unknown;
    unknown.engineKind = 7;
    unknown.SetName("unknown.bin");
    EXPECT_EQ(engine->Recover(&unknown, rig.temp() / "unknown.bin", 0), 0);
    EXPECT_FALSE(fs::exists(rig.temp() / "unknown.bin"));
    EXPECT_EQ(engine->ListChildren(&unknown, 1, &listed), 0);
    EXPECT_TRUE(listed.empty());
    uint64_t sector = 0, length = 0;
    EXPECT_EQ(engine->NextFreeExtent(&sector, &length), 0);

    std::map<std::string, std::string> planted;
    for (const auto& file : testing::ReadManifest(testing::FixtureManifestPath("fat32")))
        planted[file.path] = file.sha256;
    std::vector<FoundFile> root;
    ASSERT_EQ(engine->ListChildren(nullptr, 0, &root), 0);
    const auto find = [&](std::string_view name, uint32_t kind) -> const FoundFile* {
        for (const FoundFile& item : root) {
            if (item.Name() == name && item.engineKind == kind)
                return &item;
        }
        return nullptr;
    };
    const FoundFile* photo = find("deleted photo.jpg", engine_kind::kFastFat);
    const FoundFile* folder = find("Documents", engine_kind::kFastFat);
    ASSERT_NE(photo, nullptr);
    ASSERT_NE(folder, nullptr);

    FinishedFiles finished;
    ASSERT_EQ(engine->SetCallbacks(nullptr, FinishedFiles::Callback, &finished, 100), 0);
    const fs::path out = rig.temp() / "out";
    fs::create_directories(out);
    ASSERT_EQ(engine->Recover(photo, out / "deleted photo.jpg", 1), 0);
    EXPECT_EQ(testing::Sha256OfFile(out / "deleted photo.jpg"), planted["/deleted photo.jpg"]);
    const int separators = RecoveryFolderSeparators(out);
    EXPECT_EQ(engine->Recover(folder, out / "Documents", separators), 0);
    std::set<std::string> copied;
    for (const auto& entry : fs::recursive_directory_iterator(out / "Documents")) {
        if (entry.is_regular_file())
            copied.insert(testing::Sha256OfFile(entry.path()));
    }
    EXPECT_TRUE(copied.contains(planted["/Documents/Reports/old draft.txt"]));
    ASSERT_EQ(finished.files.size(), 1 + copied.size());
    for (const auto& [target, code] : finished.files)
        EXPECT_EQ(code, 0) << target;
}

// What an uninterrupted deep scan of `image` shows.
Inventory UninterruptedInventory(const fs::path& image) {
    DeepScanRig rig;
    auto engine = rig.OpenImage(image);
    EXPECT_EQ(engine->Scan(""), 0);
    return testing::TakeInventory(*engine);
}

// Cancels a deep scan of `image` half way through its sweep.
void CancelHalfWay(DeepScanRig& rig, const fs::path& image) {
    auto engine = rig.OpenImage(image);
    ASSERT_FALSE(engine->Resuming());
    ProgressRecorder progress;
    progress.cancelAtHalf = true;
    ASSERT_EQ(engine->SetCallbacks(ProgressRecorder::Callback, nullptr, &progress, 100), 0);
    ASSERT_EQ(engine->Scan(""), RESULT_CANCELLED);
}

// The first progress call of the sweep.
testing::ProgressCall FirstSweepCall(const ProgressRecorder& progress) {
    for (const auto& call : progress.calls) {
        if (call.scale == 90)
            return call;
    }
    return {};
}

class DeepScanResumeTest : public ::testing::TestWithParam<std::string_view> {};

TEST_P(DeepScanResumeTest, CancelledScanResumesToWhatAnUninterruptedScanShows) {
    DeepScanRig rig;
    const fs::path image = rig.CopyFixture(GetParam());
    const Inventory reference = UninterruptedInventory(image);
    ASSERT_FALSE(reference.listed.empty());
    CancelHalfWay(rig, image);

    rig.Reload();
    auto engine = rig.OpenImage(image);
    ASSERT_TRUE(engine->Resuming());
    const SweepState registered = engine->ResumeInfo().sweep;
    ProgressRecorder progress;
    ASSERT_EQ(engine->SetCallbacks(ProgressRecorder::Callback, nullptr, &progress, 100), 0);
    ASSERT_EQ(engine->Scan(""), 0);
    const testing::ProgressCall first = FirstSweepCall(progress);
    // The cancel may also come while a carved file is measured: the sweep then stopped at the
    // file's first sector, somewhere before the half.
    EXPECT_GT(registered.sectorsDone, 0u);
    EXPECT_LT(registered.sectorsDone, first.total);
    EXPECT_GT(first.done, registered.sectorsDone);
    // Every sector is counted once over both runs: the sweep's last report shows them all.
    ASSERT_GE(progress.calls.size(), 2u);
    EXPECT_EQ((progress.calls.end() - 2)->done, first.total);
    const Inventory resumed = testing::TakeInventory(*engine);
    testing::ExpectSameInventory(resumed, reference);
}

TEST_P(DeepScanResumeTest, TouchedImageIsNotResumedAndItsOldLogsAreDeleted) {
    DeepScanRig rig;
    const fs::path image = rig.CopyFixture(GetParam());
    CancelHalfWay(rig, image);
    ASSERT_EQ(rig.registry().entries().size(), 1u);
    const std::string oldFolder = rig.registry().entries().front().logFolder;
    ASSERT_TRUE(fs::exists(oldFolder));
    fs::last_write_time(image, fs::last_write_time(image) + std::chrono::hours(1));

    rig.Reload();
    auto engine = rig.OpenImage(image);
    EXPECT_FALSE(engine->Resuming());
    EXPECT_FALSE(fs::exists(oldFolder));
}

// An image is resumed by whatever path names it, also past the length of the registry's path
// fields (a 400-character image path, a scan-log root below it).
TEST_P(DeepScanResumeTest, ImageResumesByAnyOfItsPathsWhateverTheirLength) {
    DeepScanRig rig;
    const fs::path copy = rig.CopyFixture(GetParam());
    const Inventory reference = UninterruptedInventory(copy);
    fs::path deep = rig.temp();
    for (const char letter : {'a', 'b', 'c', 'd'})
        deep /= std::string(100, letter);
    fs::create_directories(deep);
    const fs::path image = deep / "source.img";
    fs::rename(copy, image);
    ASSERT_GT(image.string().size(), 400u);
    const fs::path relative = image.lexically_relative(fs::current_path());
    ASSERT_TRUE(relative.is_relative());

    for (const fs::path& root : {rig.temp() / "ScanLog", deep / "ScanLog"}) {
        SCOPED_TRACE(root.string().size());
        rig.UseScanLogRoot(root);
        CancelHalfWay(rig, image);
        rig.Reload();
        auto engine = rig.OpenImage(relative);
        ASSERT_TRUE(engine->Resuming());
        EXPECT_GT(engine->ResumeInfo().sweep.sectorsDone, 0u);
        ASSERT_EQ(engine->Scan(""), 0);
        testing::ExpectSameInventory(testing::TakeInventory(*engine), reference);
    }
}

// A registered area that does not lie inside the image (a damaged registry) is not resumed: the
// scan starts over and replaces the entry.
TEST_P(DeepScanResumeTest, RegisteredAreaOutsideTheImageIsNotResumed) {
    DeepScanRig rig;
    const fs::path image = rig.CopyFixture(GetParam());
    const Inventory reference = UninterruptedInventory(image);
    CancelHalfWay(rig, image);
    const ResumeEntry entry = rig.registry().entries().front();
    SweepState damaged = entry.sweep;
    damaged.extentLength = UINT64_MAX - 5;
    const SourceIdentity identity = ImageSourceIdentity(image, entry.sectorCount);
    ASSERT_EQ(rig.registry().RecordDeepScan(
                  identity, [&] { return entry.source.fingerprint; }, damaged, entry.logFolder),
              0);

    rig.Reload();
    auto engine = rig.OpenImage(image);
    EXPECT_FALSE(engine->Resuming());
    ASSERT_EQ(engine->Scan(""), 0);
    ASSERT_EQ(rig.registry().entries().size(), 1u);
    EXPECT_EQ(rig.registry().entries().front().sweep.extentLength, 0u);
    const Inventory fresh = testing::TakeInventory(*engine);
    EXPECT_EQ(fresh.listed, reference.listed);
}

// The image changes while it is swept: the scan's logs stay (they are what the engine shows),
// the scan is registered no more, and the next open does not resume it.
TEST_P(DeepScanResumeTest, ImageChangedDuringTheSweepKeepsTheScansLogs) {
    DeepScanRig rig;
    const fs::path image = rig.CopyFixture(GetParam());
    const Inventory reference = UninterruptedInventory(image);
    auto engine = rig.OpenImage(image);
    engine->SetCheckpointInterval(std::chrono::milliseconds(0));
    struct Toucher {
        fs::path image;
        bool touched = false;
        static int Callback(void* user, int, int scale, int, uint64_t done, uint64_t total,
                            uint64_t, int) {
            auto* self = static_cast<Toucher*>(user);
            if (scale == 90 && done * 2 >= total && !self->touched) {
                fs::last_write_time(self->image,
                                    fs::last_write_time(self->image) + std::chrono::hours(1));
                self->touched = true;
            }
            return 0;
        }
    } toucher{image};
    ASSERT_EQ(engine->SetCallbacks(Toucher::Callback, nullptr, &toucher, 100), 0);
    ASSERT_EQ(engine->Scan(""), 0);
    ASSERT_TRUE(toucher.touched);
    EXPECT_TRUE(fs::exists(rig.registry().CurrentLogFolder()));
    EXPECT_FALSE(fs::is_empty(rig.registry().CurrentLogFolder()));
    const Inventory changed = testing::TakeInventory(*engine);
    EXPECT_EQ(changed.listed, reference.listed);
    engine.reset();

    rig.Reload();
    EXPECT_FALSE(rig.OpenImage(image)->Resuming());
}

TEST_P(DeepScanResumeTest, DiscardedResumeStartsOver) {
    DeepScanRig rig;
    const fs::path image = rig.CopyFixture(GetParam());
    const Inventory reference = UninterruptedInventory(image);
    CancelHalfWay(rig, image);

    rig.Reload();
    auto engine = rig.OpenImage(image);
    ASSERT_TRUE(engine->Resuming());
    const std::string oldFolder = engine->ResumeInfo().logFolder;
    EXPECT_EQ(engine->DiscardResume(), 0);
    EXPECT_FALSE(engine->Resuming());
    EXPECT_FALSE(fs::exists(oldFolder));
    ProgressRecorder progress;
    ASSERT_EQ(engine->SetCallbacks(ProgressRecorder::Callback, nullptr, &progress, 100), 0);
    ASSERT_EQ(engine->Scan(""), 0);
    const testing::ProgressCall first = FirstSweepCall(progress);
    EXPECT_LT(first.done * 2, first.total);
    const Inventory fresh = testing::TakeInventory(*engine);
    testing::ExpectSameInventory(fresh, reference);
}

// Declining to resume deletes the old logs, but the registry file is written again only when the
// new scan registers. Cancelled before that, in its fast phase, the new scan leaves the file
// naming a folder that is gone: that entry is not resumed, so nothing before its position is lost.
TEST_P(DeepScanResumeTest, EntryWhoseLogsAreGoneIsNotResumed) {
    DeepScanRig rig;
    const fs::path image = rig.CopyFixture(GetParam());
    const Inventory reference = UninterruptedInventory(image);
    CancelHalfWay(rig, image);

    rig.Reload();
    auto engine = rig.OpenImage(image);
    ASSERT_TRUE(engine->Resuming());
    ASSERT_EQ(engine->DiscardResume(), 0);
    struct CancelFast {
        static int Callback(void*, int, int scale, int, uint64_t, uint64_t, uint64_t, int) {
            return scale == 9 ? RESULT_CANCELLED : err::kSuccess;
        }
    };
    ASSERT_EQ(engine->SetCallbacks(CancelFast::Callback, nullptr, nullptr, 100), 0);
    ASSERT_EQ(engine->Scan(""), RESULT_CANCELLED);
    engine.reset();

    rig.Reload();
    engine = rig.OpenImage(image);
    EXPECT_FALSE(engine->Resuming());
    ASSERT_EQ(engine->Scan(""), 0);
    const Inventory fresh = testing::TakeInventory(*engine);
    EXPECT_EQ(fresh.listed, reference.listed);
    EXPECT_EQ(fresh.searched, reference.searched);
}

// A process killed half way through the sweep leaves a scan that resumes from its last
// checkpoint, with checkpoints after every piece or only the one at the start of the sweep (the
// first half is then swept again).
TEST_P(DeepScanResumeTest, KilledScanResumesFromItsLastCheckpoint) {
    for (const auto interval :
         {std::chrono::milliseconds(0), std::chrono::milliseconds(3'600'000)}) {
        SCOPED_TRACE(interval.count());
        DeepScanRig rig;
        const fs::path image = rig.CopyFixture(GetParam());
        const Inventory reference = UninterruptedInventory(image);
        testing::KillHalfWay(rig, image, interval, false);

        auto engine = rig.OpenImage(image);
        ASSERT_TRUE(engine->Resuming());
        ASSERT_EQ(engine->Scan(""), 0);
        const Inventory resumed = testing::TakeInventory(*engine);
        testing::ExpectSameInventory(resumed, reference);
    }
}

// Scanning again, after a finished scan of the same image, registers the new scan with its own
// log folder: the old one is gone, and resuming continues the new scan.
TEST(DeepScanRescanTest, NewScanOfTheSameImageReplacesItsRegisteredScan) {
    DeepScanRig rig;
    const fs::path image = rig.CopyFixture("ntfs512");
    const Inventory reference = UninterruptedInventory(image);
    auto engine = rig.OpenImage(image);
    ASSERT_EQ(engine->Scan(""), 0);
    ASSERT_EQ(rig.registry().entries().size(), 1u);
    const std::string firstFolder = rig.registry().entries().front().logFolder;

    ProgressRecorder progress;
    progress.cancelAtHalf = true;
    ASSERT_EQ(engine->SetCallbacks(ProgressRecorder::Callback, nullptr, &progress, 100), 0);
    ASSERT_EQ(engine->Scan(""), RESULT_CANCELLED);
    ASSERT_EQ(rig.registry().entries().size(), 1u);
    EXPECT_NE(rig.registry().entries().front().logFolder, firstFolder);
    EXPECT_FALSE(fs::exists(firstFolder));
    engine.reset();

    rig.Reload();
    engine = rig.OpenImage(image);
    ASSERT_TRUE(engine->Resuming());
    ASSERT_EQ(engine->Scan(""), 0);
    const Inventory resumed = testing::TakeInventory(*engine);
    testing::ExpectSameInventory(resumed, reference);
}

// What a listing shows of the file-system parts' items, with sectors relative to `start` (0, for
// items that lie nowhere, stays 0); carved items are named by their absolute sector, so only their
// number is compared.
std::pair<std::vector<testing::ShownItem>, size_t> Relative(
    const std::vector<testing::ShownItem>& items, uint64_t start) {
    std::vector<testing::ShownItem> relative;
    size_t carved = 0;
    for (const auto& [kind, path, size, sector] : items) {
        if (kind == engine_kind::kSignature)
            ++carved;
        else
            relative.emplace_back(kind, path, size, sector >= start ? sector - start : sector);
    }
    return {relative, carved};
}

// A partition of a real disk: the deep engine opens it through the disk, registers a cancelled
// scan under the disk's number and the partition's range, resumes it, and shows what a scan of
// the same volume as an image shows.
TEST(DeepScanOnLoopDevice, PartitionOfADiskResumesToWhatItsImageShows) {
    std::string why;
    if (!testing::CanUseLoopDevices(&why))
        GTEST_SKIP() << why;
    constexpr uint64_t kStart = 2048;
    const fs::path volume = testing::FixtureImagePath("fat16");
    const Inventory reference = UninterruptedInventory(volume);
    DeepScanRig rig;
    const fs::path disk = rig.temp() / "disk.img";
    ASSERT_TRUE(testing::WriteVolumeAt(disk, kStart, volume));
    testing::LoopDevice loop(disk);
    ASSERT_TRUE(loop.attached());
    int diskNumber = -1;
    const auto open = [&] {
        return testing::WithStableDiskNumber(loop, [&](int number) {
            diskNumber = number;
            auto engine = std::make_unique<CProfessionalRecovery>(rig.registry());
            EXPECT_EQ(engine->OpenDisk(number, kStart, fs::file_size(volume) / 512, 'L'), 0);
            return engine;
        });
    };

    auto engine = open();
    ASSERT_NE(engine->FastEngine(), nullptr);
    ProgressRecorder progress;
    progress.cancelAtHalf = true;
    ASSERT_EQ(engine->SetCallbacks(ProgressRecorder::Callback, nullptr, &progress, 100), 0);
    const ErrorCode cancelled = engine->Scan("");
    // Disks are opened by their number: a loop device of a test running beside this one can
    // take the number over while the scan opens its parts.
    if (cancelled != RESULT_CANCELLED && loop.DiskNumber() != diskNumber)
        GTEST_SKIP() << "another test renumbered the disks meanwhile";
    ASSERT_EQ(cancelled, RESULT_CANCELLED);
    const int cancelledOn = diskNumber;
    engine.reset();

    rig.Reload();
    engine = open();
    if (diskNumber != cancelledOn)
        GTEST_SKIP() << "another test renumbered the disks meanwhile";
    ASSERT_TRUE(engine->Resuming());
    EXPECT_EQ(engine->ResumeInfo().partitionStart, kStart);
    const ErrorCode resumedScan = engine->Scan("");
    if (resumedScan != err::kSuccess && loop.DiskNumber() != diskNumber)
        GTEST_SKIP() << "another test renumbered the disks meanwhile";
    ASSERT_EQ(resumedScan, err::kSuccess);
    const Inventory resumed = testing::TakeInventory(*engine);
    EXPECT_EQ(Relative(resumed.listed, kStart), Relative(reference.listed, 0));
    EXPECT_EQ(Relative(resumed.searched, kStart), Relative(reference.searched, 0));
}

INSTANTIATE_TEST_SUITE_P(Images, DeepScanResumeTest, ::testing::Values("fat32", "ntfs512"));

}  // namespace
}  // namespace torvane
