// A small FAT volume in memory, made from the fuzzer's bytes, is scanned, listed, recovered into
// a temporary folder and previewed; its allocation map is built and walked. Nothing may crash,
// hang, read outside the volume's buffers or write outside the temporary folder.
//
// Input: byte 0 picks FAT12, FAT16 or FAT32, byte 1 the sectors per cluster (1 << (b & 3)),
// byte 2 flags (bit 0: pad the image to its full length, bit 1: the next 64 bytes overwrite the
// boot sector from 0x0B on). The remaining bytes are the sectors after the boot sector: FAT, root
// directory (FAT12/16), then the data clusters.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <system_error>
#include <vector>

#include "disk/sector_source.h"
#include "fat/fast_fat_recovery.h"
#include "fuzz_support.h"
#include "platform/binary.h"
#include "platform/path.h"
#include "results/scan_log_registry.h"

namespace {

namespace fs = std::filesystem;
using namespace torvane;

constexpr size_t kHeaderBytes = 3;
constexpr size_t kBootPatchBytes = 64;

std::vector<uint8_t> BuildImage(std::span<const uint8_t> input) {
    const uint8_t kind = input[0] % 3;
    const uint32_t sectorsPerCluster = 1u << (input[1] & 3);
    const uint8_t flags = input[2];
    std::span<const uint8_t> rest = input.subspan(kHeaderBytes);

    uint32_t sectorsPerFat = 1;
    uint32_t rootEntries = 32;
    uint32_t clusters = 120;
    if (kind == 1) {
        clusters = 4200;  // enough for 16-bit entries
        sectorsPerFat = (clusters + 2) * 2 / 512 + 1;
    } else if (kind == 2) {
        rootEntries = 0;
        sectorsPerFat = 1;
    }
    const uint32_t dataStart = 1 + sectorsPerFat + rootEntries * 32 / 512;
    const uint32_t totalSectors = dataStart + clusters * sectorsPerCluster;

    std::vector<uint8_t> image(512, 0);
    StoreLe16(image, 0x0B, 512);
    image[0x0D] = static_cast<uint8_t>(sectorsPerCluster);
    StoreLe16(image, 0x0E, 1);
    image[0x10] = 1;
    StoreLe16(image, 0x11, static_cast<uint16_t>(rootEntries));
    StoreLe32(image, 0x20, totalSectors);
    if (kind == 2) {
        StoreLe32(image, 0x24, sectorsPerFat);
        StoreLe32(image, 0x2C, 2);
        std::copy_n("FAT32   ", 8, image.begin() + 0x52);
    } else {
        StoreLe16(image, 0x16, static_cast<uint16_t>(sectorsPerFat));
    }
    image[0x1FE] = 0x55;
    image[0x1FF] = 0xAA;
    if ((flags & 2) != 0 && rest.size() >= kBootPatchBytes) {
        std::copy_n(rest.begin(), kBootPatchBytes, image.begin() + 0x0B);
        rest = rest.subspan(kBootPatchBytes);
    }
    image.insert(image.end(), rest.begin(), rest.end());
    const size_t fullLength = size_t{totalSectors} * 512;
    size_t length = std::max<size_t>(image.size(), 4096);
    if ((flags & 1) != 0)
        length = std::max(length, fullLength);
    image.resize(std::min(length, std::max<size_t>(fullLength, 4096)), 0);
    return image;
}

void Exercise(CFastFatRecovery& engine, const fs::path& out) {
    if (engine.Scan("") != 0)
        return;
    fuzz::ExerciseFoundTree(engine, out);
    fuzz::AnyResult(engine.BuildAllocationMap());
    uint64_t sector = 0;
    for (int step = 0; step < 64; ++step) {
        uint64_t length = 0;
        engine.NextFreeExtent(&sector, &length);
        if (length == 0)
            break;
        sector += length;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < kHeaderBytes)
        return 0;
    const std::vector<uint8_t> image = BuildImage(std::span<const uint8_t>(data, size));

    const fs::path& work = fuzz::WorkFolder();
    const fs::path out = work / "out";
    std::error_code ignored;
    fs::remove_all(out, ignored);
    fs::create_directories(out, ignored);

    ScanLogRegistry registry(work / "ScanLog");
    fuzz::Require(registry.StartNewLogFolder());
    {
        CFastFatRecovery engine(registry);
        SectorSource source;
        const uint64_t length = image.size();
        OpenMemorySource(std::make_unique<MemorySectorDevice>(image), length, &source);
        fuzz::AnyResult(engine.OpenSource(std::move(source), 0, length / 512, 'Z'));
        Exercise(engine, out);
    }
    // Everything the engine wrote lies in the work folder: the log folder, the preview files in
    // the scan-log root, the recovered files below "out".
    for (const auto& entry : fs::recursive_directory_iterator(work, ignored)) {
        if (!IsWithinFolder(work, entry.path()))
            std::abort();
    }
    return 0;
}
