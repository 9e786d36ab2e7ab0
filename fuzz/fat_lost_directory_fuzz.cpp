// The lost-directory engine searches a small disk in memory made from the fuzzer's bytes, the
// way the deep engine drives it, then its results are listed, recovered into a temporary folder
// and previewed. Nothing may crash, hang, read outside its buffers or write outside the folder.
//
// Input: byte 0 picks how sectors are handed over (bit 0: every sector to both calls instead of
// only those the deep engine's tests pass; bit 1: 4096-byte sectors instead of 512; bit 2:
// sectors in pieces shorter than a sector as well). The remaining bytes are the disk.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <system_error>
#include <vector>

#include "disk/fat_directory_sector.h"
#include "disk/sector_source.h"
#include "fat/professional_fat_recovery.h"
#include "fuzz_support.h"
#include "platform/path.h"
#include "results/scan_log_registry.h"

namespace {

namespace fs = std::filesystem;
using namespace torvane;

void Search(CProfessionalFatRecovery& engine, std::span<const uint8_t> disk, size_t sectorSize,
            uint8_t flags) {
    fuzz::Require(engine.BeginSearch(""));
    fuzz::AnyResult(engine.ReadOwnBootSector());
    const size_t sectors = disk.size() / sectorSize;
    for (size_t i = 0; i < sectors; ++i) {
        const std::span<const uint8_t> sector = disk.subspan(i * sectorSize, sectorSize);
        const uint64_t lba = i * (sectorSize / 512);
        if ((flags & 1) != 0) {
            engine.OnDirectoryStart(sector, lba);
            engine.OnDirectorySector(sector, lba);
        } else if (StartsWithDotPair(sector)) {
            engine.OnDirectoryStart(sector, lba);
        } else if (IsFatDirectorySector(sector)) {
            engine.OnDirectorySector(sector, lba);
        }
        if ((flags & 4) != 0)
            engine.OnDirectorySector(sector.first(i % sectorSize), lba);
    }
    fuzz::AnyResult(engine.FinishSearch());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    const uint8_t flags = data[0];
    const size_t sectorSize = (flags & 2) != 0 ? 4096 : 512;
    std::vector<uint8_t> disk(data + 1, data + size);
    disk.resize((disk.size() + sectorSize - 1) / sectorSize * sectorSize + sectorSize, 0);

    const fs::path& work = fuzz::WorkFolder();
    const fs::path out = work / "out";
    std::error_code ignored;
    fs::remove_all(out, ignored);
    fs::create_directories(out, ignored);

    ScanLogRegistry registry(work / "ScanLog");
    fuzz::Require(registry.StartNewLogFolder());
    {
        CProfessionalFatRecovery engine(registry);
        SectorSource source;
        const uint64_t length = disk.size();
        OpenMemorySource(std::make_unique<MemorySectorDevice>(disk), length, &source);
        fuzz::AnyResult(engine.OpenSource(std::move(source), 0, length / 512, 'Z'));
        Search(engine, disk, sectorSize, flags);
        fuzz::ExerciseFoundTree(engine, out);
    }
    for (const auto& entry : fs::recursive_directory_iterator(work, ignored)) {
        if (!IsWithinFolder(work, entry.path()))
            std::abort();
    }
    return 0;
}
