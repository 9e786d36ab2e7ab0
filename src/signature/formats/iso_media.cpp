// ISO base media files: MP4, 3GP and QuickTime movies, recognised by their "ftyp" box (or a
// leading "moov" box for QuickTime).
#include "signature/byte_match.h"
#include "signature/formats/formats.h"
#include "signature/scan_loop.h"
#include "signature/signature.h"

namespace torvane::formats {

using namespace std::string_view_literals;

namespace {

constexpr auto kFileType = "ftyp"sv;
constexpr auto kProducedMarker = "freeIsoMedia File Produced"sv;

int DetectMp4(CarveContext& /*context*/, Bytes sector) {
    if (sector.size() < 32 || !HasBytes(sector, 4, kFileType))
        return kUnknownType;
    return HasBytes(sector, 8, "iso"sv) || HasBytes(sector, 8, "mp42"sv) ? 18 : kUnknownType;
}

int DetectThreeGp(CarveContext& /*context*/, Bytes sector) {
    return sector.size() >= 32 && HasBytes(sector, 4, kFileType) && HasBytes(sector, 8, "3gp"sv)
               ? 16
               : kUnknownType;
}

int DetectQuickTime(CarveContext& /*context*/, Bytes sector) {
    if (sector.size() < 16)
        return kUnknownType;
    if (HasBytes(sector, 0, "moov"sv))
        return 17;
    return HasBytes(sector, 4, kFileType) && HasBytes(sector, 8, "qt  "sv) ? 17 : kUnknownType;
}

// The file ends after the marker a muxer leaves in a free box and the non-zero bytes after it.
class ProducedMarkerSearch final : public EndMarkerSearch {
  public:
    std::optional<uint64_t> Search(uint64_t fileOffset, Bytes data) override {
        const size_t at = FindBytes(data, kProducedMarker);
        if (at == kNotFound)
            return std::nullopt;
        size_t end = at + kProducedMarker.size();
        while (end < data.size() && data[end] != 0)
            ++end;
        return fileOffset + end;
    }
};

}  // namespace

uint64_t MeasureMp4Marker(CarveContext& context, Bytes sector) {
    ProducedMarkerSearch search;
    return ScanLength(context, sector, {.cap = 6 * kGiB, .search = &search});
}

const Detector kMp4{DetectMp4, {}};
const Detector kThreeGp{DetectThreeGp, {}};
const Detector kQuickTime{DetectQuickTime, {}};

}  // namespace torvane::formats
