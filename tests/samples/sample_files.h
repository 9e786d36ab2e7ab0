// The real sample files of each format and the synthetic disks the tests place them on.
//
// Samples of the light tools are made at test time by tests/fixtures/make_samples.sh into the
// folder named by TORVANE_SAMPLE_DIR; those of ffmpeg and LibreOffice are committed under
// tests/fixtures/samples (made by make_committed_samples.sh).
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>
#include <vector>

#include "support/synthetic_image.h"

namespace torvane::testing {

inline constexpr uint32_t kSampleSectorSize = 512;

// Where a sample is: the generated folder first, then the committed one. Throws
// std::runtime_error naming both folders when the file is in neither.
std::filesystem::path SamplePath(std::string_view fileName);
// The bytes of a sample; throws std::runtime_error when it cannot be read or is empty.
std::vector<uint8_t> ReadSample(std::string_view fileName);

uint64_t SectorsFor(uint64_t bytes);

// A disk of 512-byte sectors: zeros up to `lba`, then `file`, then `follower` starting at the
// next sector boundary, then `zeroSectors` sectors of zeros.
SyntheticImage DiskWith(std::span<const uint8_t> file, uint64_t lba,
                        std::span<const uint8_t> follower, uint64_t zeroSectors);

}  // namespace torvane::testing
