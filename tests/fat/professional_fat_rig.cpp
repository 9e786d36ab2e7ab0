#include "professional_fat_rig.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <span>

#include "disk/fat_directory_sector.h"
#include "disk/sector_source.h"
#include "support/loop_device.h"

#include <gtest/gtest.h>

namespace torvane::testing {

namespace fs = std::filesystem;

namespace {

// The child processes inherit these variables. Sending MTOOLSRC to /dev/null keeps a user's own
// mtools settings from changing the results.
void UseQuietMtools() {
    ::setenv("MTOOLS_SKIP_CHECK", "1", 1);
    ::setenv("MTOOLSRC", "/dev/null", 1);
    ::setenv("LC_ALL", "C.UTF-8", 1);
}

bool Run(const std::vector<std::string>& argv) {
    return RunCommand(argv).exitCode == 0;
}

}  // namespace

// A failed ASSERT leaves only this function; the calling test runs on.
void SweepImage(ProFatRig& rig, const fs::path& image) {
    ASSERT_EQ(rig.engine.OpenImage(image, 'P'), 0);
    ASSERT_EQ(rig.engine.BeginSearch(""), 0);
    ASSERT_EQ(rig.engine.ReadOwnBootSector(), 0);
    std::ifstream in(image, std::ios::binary);
    std::vector<uint8_t> piece(kReadPieceBytes);
    uint64_t lba = 0;
    // The last read may come up short and end the loop, but its whole sectors are still handled
    // because gcount is used; a tail under 512 bytes is dropped.
    while (in) {
        in.read(reinterpret_cast<char*>(piece.data()), static_cast<std::streamsize>(piece.size()));
        const size_t sectors = static_cast<size_t>(in.gcount()) / 512;
        for (size_t i = 0; i < sectors; ++i, ++lba) {
            const std::span<const uint8_t> sector(piece.data() + i * 512, 512);
            if (StartsWithDotPair(sector))
                rig.engine.OnDirectoryStart(sector, lba);
            else if (IsFatDirectorySector(sector))
                rig.engine.OnDirectorySector(sector, lba);
        }
    }
    ASSERT_EQ(rig.engine.FinishSearch(), 0);
}

void PatchFile(const fs::path& path, uint64_t offset, const std::vector<uint8_t>& bytes) {
    // Opening with `in` as well as `out` keeps the existing contents; `out` alone would truncate
    // the file.
    std::fstream out(path, std::ios::binary | std::ios::in | std::ios::out);
    out.seekp(static_cast<std::streamoff>(offset));
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

std::vector<uint8_t> FileContents(uint32_t seed, size_t length) {
    std::vector<uint8_t> bytes(length);
    uint32_t state = seed * 2654435761u + 1;
    for (auto& byte : bytes) {
        state = state * 1103515245u + 12345u;
        // Bits 16 to 23 are taken because the low bits of this generator repeat after short
        // periods.
        byte = static_cast<uint8_t>(state >> 16);
    }
    return bytes;
}

bool MakeFatVolume(const fs::path& image, uint32_t kib, int fatBits, uint32_t sectorsPerCluster,
                   const std::vector<PlannedItem>& plan,
                   const std::vector<std::string>& mkfsOptions) {
    UseQuietMtools();
    std::error_code ignored;
    // mkfs.fat -C refuses to create a file that already exists.
    fs::remove(image, ignored);
    std::vector<std::string> mkfs = {
        "mkfs.fat", "-C",       "-F",         std::to_string(fatBits),
        "-S",       "512",      "-s",         std::to_string(sectorsPerCluster),
        "-i",       "12345678", "--invariant"};
    // Extra options follow the defaults so that a repeated one wins: "-S 4096" replaces 512, and
    // -s then counts 4096-byte sectors.
    mkfs.insert(mkfs.end(), mkfsOptions.begin(), mkfsOptions.end());
    mkfs.push_back(image.string());
    mkfs.push_back(std::to_string(kib));
    if (!Run(mkfs))
        return false;
    const fs::path staging = image.parent_path() / "staging.bin";
    // mmd and mcopy need the parent folder to exist, so a plan must list it before its contents.
    for (const PlannedItem& item : plan) {
        if (item.isFolder) {
            if (!Run({"mmd", "-i", image.string(), "::" + item.path}))
                return false;
            continue;
        }
        WriteWholeFile(staging, item.contents);
        if (!Run({"mcopy", "-i", image.string(), staging.string(), "::" + item.path}))
            return false;
    }
    fs::remove(staging, ignored);
    return true;
}

bool QuickFormatFat32(const fs::path& image, uint32_t sectorsPerCluster) {
    UseQuietMtools();
    // Without -C and a size, mkfs.fat formats the existing file at its present length, leaving old
    // folder data in place.
    return Run({"mkfs.fat", "-F", "32", "-S", "512", "-s", std::to_string(sectorsPerCluster), "-i",
                "12345678", "--invariant", image.string()});
}

void WriteWholeFile(const fs::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

}  // namespace torvane::testing
