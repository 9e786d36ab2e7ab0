// The fast FAT engine on a FAT32 volume of about 100,000 directory entries, 5,000 of them deleted.
//
//   build/bench/torvane_fat_bench
// Uses fat32-bench.img of bench/fixtures/make_bench_images.sh (`cmake --build build --target
// bench_fixtures`) when it is there. Otherwise it builds a smaller stand-in of the same entry
// count once in $TMPDIR: 4 KiB clusters, 100 folders of 1,000 files each, every 20th file
// deleted with 16 KiB of data in freed clusters, the others empty. Reports the scan time, the speed
// of recovering every deleted file, and the speed of `cat` reading the image and copying it into
// the same folder, as the yardsticks.
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench_fixtures.h"
#include "cat_yardstick.h"
#include "checked.h"
#include "fat/fast_fat_recovery.h"
#include "platform/binary.h"
#include "results/scan_log_registry.h"
#include "support/engine_tree.h"

namespace {

namespace fs = std::filesystem;
using namespace torvane;

constexpr uint32_t kSectorsPerCluster = 8;
constexpr uint32_t kClusterBytes = kSectorsPerCluster * 512;
constexpr uint32_t kReserved = 32;
constexpr uint32_t kFolders = 100;
constexpr uint32_t kFilesPerFolder = 1000;
constexpr uint32_t kDeletedEvery = 20;
constexpr uint32_t kDeletedBytes = 16384;
// Each folder holds its files plus the "." and ".." entries: 1,002 entries of 32 bytes are 32,064
// bytes, which is 7 whole clusters and a remainder, so 8 clusters. The 704 bytes left over stay
// zero and mark the end of the directory.
constexpr uint32_t kFolderClusters = (kFilesPerFolder + 2) * 32 / kClusterBytes + 1;
constexpr uint32_t kFirstFolderCluster = 3;
// Cluster 2 is the root, the 100 folders take clusters 3 to 802, and the deleted files' data
// starts at 803.
constexpr uint32_t kFirstDataCluster = kFirstFolderCluster + kFolders * kFolderClusters;
constexpr uint32_t kDeletedFiles = kFolders * kFilesPerFolder / kDeletedEvery;
// 803 + 5,000 files of 4 clusters + 64 spare = 20,867 clusters.
constexpr uint32_t kClusters =
    kFirstDataCluster + kDeletedFiles * (kDeletedBytes / kClusterBytes) + 64;
// A FAT32 entry takes 4 bytes, and the first two entries stand for no cluster, hence the + 2. Here
// 20,869 entries need 164 sectors.
constexpr uint32_t kFatSectors = (kClusters + 2) * 4 / 512 + 1;
constexpr uint32_t kDataStart = kReserved + kFatSectors;
constexpr uint64_t kTotalSectors = kDataStart + uint64_t{kClusters} * kSectorsPerCluster;

// Fills one 32-byte short directory entry. The name must supply at least 11 characters, already
// padded with spaces and without a dot, because exactly 11 are copied.
void PutEntry(std::vector<uint8_t>& dir, size_t index, const char* name, uint8_t attributes,
              uint32_t cluster, uint32_t size) {
    const std::span<uint8_t> entry = std::span(dir).subspan(index * 32, 32);
    std::copy_n(name, 11, entry.begin());
    entry[11] = attributes;
    // FAT packs a date as years since 1980, month and day, and a time as hours, minutes and
    // two-second units, so these give 2023-06-15 12:34:56.
    const uint16_t date = ((2023 - 1980) << 9) | (6 << 5) | 15;
    const uint16_t time = (12 << 11) | (34 << 5) | 28;
    StoreLe16(entry, 0x0E, time);
    StoreLe16(entry, 0x10, date);
    StoreLe16(entry, 0x12, date);
    // FAT32 splits the first cluster number: the high half goes here, the low half at 0x1A.
    StoreLe16(entry, 0x14, static_cast<uint16_t>(cluster >> 16));
    StoreLe16(entry, 0x16, time);
    StoreLe16(entry, 0x18, date);
    StoreLe16(entry, 0x1A, static_cast<uint16_t>(cluster));
    StoreLe32(entry, 0x1C, size);
}

// A short write counts as a failure too and ends the process, so no benchmark goes on to run on
// that image.
void WriteAt(int fd, uint64_t offset, std::span<const uint8_t> bytes) {
    if (::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset)) !=
        static_cast<ssize_t>(bytes.size())) {
        std::perror("writing the stand-in image");
        std::exit(1);
    }
}

// Byte offset of a data cluster. Numbering starts at 2, so cluster 2 lies at sector 196, the start
// of the data area, and cluster 3 eight sectors later. Values below 2 are not valid here.
uint64_t ClusterOffset(uint32_t cluster) {
    return (kDataStart + uint64_t{cluster - 2} * kSectorsPerCluster) * 512;
}

void BuildStandIn(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0 || ::ftruncate(fd, static_cast<off_t>(kTotalSectors * 512)) != 0) {
        std::perror("creating the stand-in image");
        std::exit(1);
    }
    std::vector<uint8_t> boot(512, 0);
    StoreLe16(boot, 0x0B, 512);
    boot[0x0D] = kSectorsPerCluster;
    StoreLe16(boot, 0x0E, kReserved);
    // A single FAT, which is why kDataStart adds kFatSectors only once.
    boot[0x10] = 1;
    StoreLe32(boot, 0x20, static_cast<uint32_t>(kTotalSectors));
    StoreLe32(boot, 0x24, kFatSectors);
    StoreLe32(boot, 0x2C, 2);
    std::copy_n("FAT32   ", 8, boot.begin() + 0x52);
    boot[0x1FE] = 0x55;
    boot[0x1FF] = 0xAA;
    WriteAt(fd, 0, boot);

    std::vector<uint8_t> fat(size_t{kFatSectors} * 512, 0);
    StoreLe32(fat, 0, 0x0FFFFFF8);
    StoreLe32(fat, 4, 0x0FFFFFFF);
    StoreLe32(fat, 8, 0x0FFFFFFF);  // the root folder, one cluster
    // One cluster has room for 128 entries, enough for the 100 folders. Raising kFolders beyond
    // that needs a longer root chain.
    std::vector<uint8_t> root(kClusterBytes, 0);
    std::vector<uint8_t> folder(size_t{kFolderClusters} * kClusterBytes);
    std::vector<uint8_t> data(kDeletedBytes);
    uint32_t nextData = kFirstDataCluster;
    for (uint32_t f = 0; f < kFolders; ++f) {
        const uint32_t first = kFirstFolderCluster + f * kFolderClusters;
        // Chains the folder's clusters: folder 0 links 3 to 4 and so on up to 10, which gets the
        // end-of-chain mark.
        for (uint32_t c = 0; c < kFolderClusters; ++c)
            StoreLe32(fat, (first + c) * 4, c + 1 < kFolderClusters ? first + c + 1 : 0x0FFFFFFF);
        char name[12];
        std::snprintf(name, sizeof name, "DIR%05u   ", f);
        PutEntry(root, f, name, 0x10, first, 0);
        std::fill(folder.begin(), folder.end(), 0);
        PutEntry(folder, 0, ".          ", 0x10, first, 0);
        // A first cluster of 0 in ".." is the FAT convention for a parent that is the root folder.
        PutEntry(folder, 1, "..         ", 0x10, 0, 0);
        for (uint32_t i = 0; i < kFilesPerFolder; ++i) {
            std::snprintf(name, sizeof name, "F%07uTXT", i);
            // Live files have size 0 and first cluster 0, so they need neither a FAT chain nor
            // data.
            if (i % kDeletedEvery != 0) {
                PutEntry(folder, 2 + i, name, 0x20, 0, 0);
                continue;
            }
            // 0xE5 in the first name byte marks the entry as deleted. Cluster and size stay in
            // place, which leaves the data findable.
            name[0] = static_cast<char>(0xE5);
            PutEntry(folder, 2 + i, name, 0x20, nextData, kDeletedBytes);
            // The pattern starts at a letter that depends on the file's first cluster, so
            // neighbouring files differ: cluster 803 starts with 'x', 807 with 'b'.
            for (size_t b = 0; b < data.size(); ++b)
                data[b] = static_cast<uint8_t>('a' + (b + nextData) % 26);
            WriteAt(fd, ClusterOffset(nextData), data);
            nextData += kDeletedBytes / kClusterBytes;  // freed: its FAT entries stay 0
        }
        WriteAt(fd, ClusterOffset(first), folder);
    }
    // The root and the FAT go out last because the loop above fills them in memory folder by
    // folder.
    WriteAt(fd, ClusterOffset(2), root);
    WriteAt(fd, uint64_t{kReserved} * 512, fat);
    ::close(fd);
}

const fs::path& BenchImage() {
    static const fs::path image = [] {
        const char* dir = std::getenv("TORVANE_BENCH_FIXTURE_DIR");
        const fs::path fixture =
            fs::path(dir != nullptr ? dir : TORVANE_BENCH_FIXTURE_DIR) / "fat32-bench.img";
        if (fs::exists(fixture))
            return fixture;
        const fs::path standIn = fs::temp_directory_path() / "torvane-bench-fat32-standin.img";
        std::error_code ec;
        if (fs::file_size(standIn, ec) != kTotalSectors * 512)
            BuildStandIn(standIn);
        std::fprintf(stderr, "no %s: using the stand-in %s\n", fixture.c_str(), standIn.c_str());
        return standIn;
    }();
    return image;
}

struct Shape {
    uint64_t entries = 0;
    uint64_t deletedFiles = 0;
};

// Entries and deleted files of the image: from the fixture's manifest, or the stand-in's plan.
const Shape& ImageShape() {
    static const Shape shape = [] {
        Shape counted;
        if (BenchImage() != bench::BenchImagePath(bench::kFat32BenchImage))
            return Shape{kFolders * (kFilesPerFolder + 1), kDeletedFiles};
        std::ifstream manifest(bench::BenchManifestPath(bench::kFat32BenchImage));
        std::string line;
        std::getline(manifest, line);  // the header
        while (std::getline(manifest, line)) {
            ++counted.entries;
            // path, size ("-" for folders), sha256, deleted, reused
            std::vector<std::string> fields;
            std::stringstream parts(line);
            for (std::string field; std::getline(parts, field, '\t');)
                fields.push_back(field);
            if (fields.size() == 5 && fields[1] != "-" && fields[3] == "1")
                ++counted.deletedFiles;
        }
        return counted;
    }();
    return shape;
}

struct Work {
    Work() : registry(Folder() / "ScanLog") {
        bench::Check(registry.StartNewLogFolder(), "StartNewLogFolder");
    }
    ~Work() {
        std::error_code ec;
        fs::remove_all(Folder(), ec);
    }
    static fs::path Folder() {
        return fs::temp_directory_path() / ("torvane-bench-fat-" + std::to_string(::getpid()));
    }
    ScanLogRegistry registry;
};

// Collects the non-folder records from the engine's tree, so the scan has to come first.
std::vector<FoundFile> DeletedFiles(CFastFatRecovery& engine) {
    std::vector<FoundFile> files;
    for (const auto& [path, listed] : testing::ListTree(engine)) {
        if (!listed.record.isFolder)
            files.push_back(listed.record);
    }
    return files;
}

void BM_FatScan(benchmark::State& state) {
    const fs::path image = BenchImage();
    Work work;
    uint64_t found = 0;
    for (auto _ : state) {
        bench::Check(work.registry.StartNewLogFolder(), "StartNewLogFolder");
        CFastFatRecovery engine(work.registry);
        bench::Check(engine.OpenImage(image, 'B'), "OpenImage");
        if (engine.Scan("") != 0)
            state.SkipWithError("scan failed");
        found = engine.GetItemCount();
    }
    state.counters["records"] = static_cast<double>(found);
    state.counters["entries_per_s"] = benchmark::Counter(
        static_cast<double>(ImageShape().entries), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_FatScan)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FatRecoverDeleted(benchmark::State& state) {
    const fs::path image = BenchImage();
    Work work;
    CFastFatRecovery engine(work.registry);
    bench::Check(engine.OpenImage(image, 'B'), "OpenImage");
    bench::Check(engine.Scan(""), "Scan");
    const std::vector<FoundFile> files = DeletedFiles(engine);
    uint64_t bytes = 0;
    for (const FoundFile& file : files)
        bytes += file.size;
    const fs::path out = Work::Folder() / "out";
    fs::create_directories(out);
    for (auto _ : state) {
        for (size_t i = 0; i < files.size(); ++i) {
            if (engine.Recover(&files[i], out / std::to_string(i), 0) != 0)
                state.SkipWithError("recover failed");
        }
    }
    state.counters["files"] = static_cast<double>(files.size());
    state.counters["planted_deleted"] = static_cast<double>(ImageShape().deletedFiles);
    state.SetBytesProcessed(static_cast<int64_t>(bytes * state.iterations()));
}
BENCHMARK(BM_FatRecoverDeleted)->Unit(benchmark::kMillisecond)->UseRealTime();

// The comma expression registers the cat benchmarks during static initialization. The functions
// are passed, not called, so no image is looked up or built until a benchmark runs.
const int kYardsticks = (bench::RegisterCatYardsticks(BenchImage, Work::Folder), 0);

}  // namespace
