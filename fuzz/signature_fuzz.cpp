// Arbitrary sectors and sources through identification, measurement, the boundary tests and
// the content check. The input's first bytes pick the sector size, the candidate sector, the
// stream modes and an extension; the whole input is the source. Also checks that the
// prefiltered table walks answer exactly as trying every row in order does.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "disk/sector_source.h"
#include "signature/carve_context.h"
#include "signature/signature.h"
#include "signature/signature_table.h"

namespace {

int WalkEveryRow(torvane::CarveContext& context, std::span<const uint8_t> sector) {
    for (const torvane::SignatureRow& row : torvane::SignatureTable()) {
        if (row.detector == nullptr)
            break;
        if (const int answer = row.detector->detect(context, sector);
            answer != torvane::kUnknownType)
            return answer;
    }
    return torvane::kUnknownType;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4)
        return 0;
    static constexpr uint32_t kSectorSizes[] = {512, 1024, 2048, 4096, 520, 188, 64, 16};
    const uint32_t sectorSize = kSectorSizes[data[0] % std::size(kSectorSizes)];
    const uint8_t modes = data[1];
    const auto table = torvane::SignatureTable();
    const std::string extension(table[data[2] % table.size()].extension);

    std::vector<uint8_t> bytes(data, data + size);
    torvane::SectorSource source;
    torvane::OpenMemorySource(std::make_unique<torvane::MemorySectorDevice>(bytes), size, &source);
    const uint64_t sectors = size / sectorSize;
    const uint64_t lba = sectors == 0 ? 0 : data[3] % sectors;
    const size_t offset = static_cast<size_t>(lba * sectorSize);
    const std::span<const uint8_t> sector = std::span<const uint8_t>(bytes).subspan(
        offset, std::min<size_t>(sectorSize, size - offset));

    torvane::CarveContext context;
    context.tsMode = (modes & 1) != 0;
    context.mtsMode = (modes & 2) != 0;
    context.sectorSize = static_cast<int>(sectorSize);
    context.source = &source;
    context.startLba = context.currentLba = lba;
    const int expected = WalkEveryRow(context, sector);
    if (torvane::FirstDetectorAnswer(context, sector) != expected)
        std::abort();
    if (torvane::AnyDetectorAnswers(context, sector) != (expected != torvane::kUnknownType))
        std::abort();
    (void)torvane::IsBoundarySector(context, sector);
    (void)torvane::IsMpegBoundarySector(context, sector);

    std::string name;
    int type = 0;
    uint64_t length = 0;
    const torvane::ErrorCode rc =
        torvane::IdentifyAndMeasure(context, static_cast<int>(sectorSize), source, sector, lba, 0,
                                    sectors, 0, 0, &name, &type, &length);
    if (rc == 0 && (name.empty() || name.size() > 259 || type == torvane::kUnknownType))
        std::abort();
    (void)torvane::ContentMatchesExtension(sector, extension, source, static_cast<int>(sectorSize),
                                           lba);
    return 0;
}
