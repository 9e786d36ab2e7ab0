/*
 * Locates sample files on the host, loads them whole and lays them out on in-memory disks.
 * ReadSample finds its file through SamplePath, while DiskWith takes bytes from the caller and
 * uses SectorsFor to align what follows them. A sample that is absent, unreadable or empty raises
 * an exception instead of yielding short data.
 */
#include "sample_files.h"

#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>

namespace torvane::testing {

std::filesystem::path SamplePath(std::string_view fileName) {
    const char* generated = std::getenv("TORVANE_SAMPLE_DIR");
    std::vector<std::filesystem::path> folders;
    // An empty value counts as unset; as a folder it would make the lookup relative to the working
    // directory.
    if (generated != nullptr && *generated != '\0')
        folders.emplace_back(generated);
    folders.emplace_back(TORVANE_COMMITTED_SAMPLE_DIR);
    for (const auto& folder : folders) {
        const auto path = folder / fileName;
        if (std::filesystem::is_regular_file(path))
            return path;
    }
    throw std::runtime_error(
        "sample " + std::string(fileName) + " is neither in TORVANE_SAMPLE_DIR (" +
        (generated ? generated : "unset") + ", made by tests/fixtures/make_samples.sh) nor in " +
        TORVANE_COMMITTED_SAMPLE_DIR);
}

std::vector<uint8_t> ReadSample(std::string_view fileName) {
    const auto path = SamplePath(fileName);
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes(std::filesystem::file_size(path));
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A failed open or a short read sets the stream's fail state, but reading zero bytes does not,
    // hence the separate empty check.
    if (!in || bytes.empty())
        throw std::runtime_error("cannot read sample " + path.string());
    return bytes;
}

uint64_t SectorsFor(uint64_t bytes) {
    return (bytes + kSampleSectorSize - 1) / kSampleSectorSize;
}

SyntheticImage DiskWith(std::span<const uint8_t> file, uint64_t lba,
                        std::span<const uint8_t> follower, uint64_t zeroSectors) {
    // A 1000-byte file at sector 64 fills two sectors, so the follower starts at 66; an empty
    // follower takes none.
    const uint64_t followerLba = lba + SectorsFor(file.size());
    const uint64_t sectors = followerLba + SectorsFor(follower.size()) + zeroSectors;
    SyntheticImage disk(sectors * kSampleSectorSize);
    disk.Put(lba * kSampleSectorSize, file);
    disk.Put(followerLba * kSampleSectorSize, follower);
    return disk;
}

}  // namespace torvane::testing
