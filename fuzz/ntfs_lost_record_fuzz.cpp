// Any bytes, taken as the first 128 KiB of a disk, go through the lost-record engine as the deep
// scan drives it: every sector that passes the record test is handed over (with the 8 KiB from it
// on, less at the end), then the folder pass runs and the found items are listed, counted,
// previewed and copied into a temporary folder. Nothing may crash, hang, read outside the buffers
// or write outside the temporary folder.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "disk/sector_source.h"
#include "fuzz_support.h"
#include "ntfs/professional_ntfs_recovery.h"
#include "platform/path.h"
#include "results/scan_log_registry.h"

namespace {

namespace fs = std::filesystem;
using namespace torvane;

constexpr size_t kImageBytes = 128 * 1024;
constexpr size_t kRecordBuffer = 8192;
// Hostile records may claim files of any size; only small ones are copied out.
constexpr uint64_t kCopyLimit = 1 << 20;

void Sweep(CProfessionalNtfsRecovery& engine, std::span<const uint8_t> image) {
    for (size_t at = 0; at + 512 <= image.size(); at += 512) {
        const std::span<const uint8_t> rest = image.subspan(at);
        if (!IsMftRecordCandidate(rest, 512) || IsMftDirectoryRecord(rest))
            continue;
        fuzz::AnyResult(
            engine.ProcessRecord(rest.first(std::min(rest.size(), kRecordBuffer)), at / 512, 0, 0));
    }
    fuzz::AnyResult(engine.FolderPass());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> image(kImageBytes, 0);
    std::copy_n(data, std::min(size, image.size()), image.begin());

    const fs::path& work = fuzz::WorkFolder();
    const fs::path out = work / "out";
    std::error_code ignored;
    fs::remove_all(out, ignored);
    fs::create_directories(out, ignored);

    ScanLogRegistry registry(work / "ScanLog");
    fuzz::Require(registry.StartNewLogFolder());
    {
        CProfessionalNtfsRecovery engine(registry);
        SectorSource source;
        OpenMemorySource(std::make_unique<MemorySectorDevice>(image), image.size(), &source);
        if (engine.OpenSource(std::move(source), 0, image.size() / 512, 'Z') == 0 &&
            engine.StartLog("") == 0) {
            Sweep(engine, image);
            fuzz::ExerciseFoundTree(engine, out, kCopyLimit);
        }
    }
    for (const auto& entry : fs::recursive_directory_iterator(work, ignored)) {
        if (!IsWithinFolder(work, entry.path()))
            std::abort();
    }
    return 0;
}
