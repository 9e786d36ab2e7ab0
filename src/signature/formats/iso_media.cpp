// ISO base media files: MP4, 3GP and QuickTime movies, recognised by their "ftyp" box (or a
// leading "moov" box for QuickTime). MP4 files are known by a major brand of the ISO family,
// "mp42", or one of the iTunes brands of audio, audio books, protected audio and video.
#include "signature/byte_match.h"
#include "signature/formats/formats.h"
#include "signature/scan_loop.h"
#include "signature/signature.h"

namespace torvane::formats {

using namespace std::string_view_literals;

namespace {

constexpr auto kFileType = "ftyp"sv;
constexpr auto kProducedMarker = "freeIsoMedia File Produced"sv;

struct Brand {
    std::string_view brand;
    std::string_view extension;
};
constexpr Brand kItunesBrands[] = {
    {"M4A "sv, "m4a"sv}, {"M4B "sv, "m4b"sv}, {"M4P "sv, "m4p"sv}, {"M4V "sv, "m4v"sv}};

int DetectMp4(CarveContext& /*context*/, Bytes sector) {
    if (sector.size() < 32 || !HasBytes(sector, 4, kFileType))
        return kUnknownType;
    if (HasBytes(sector, 8, "iso"sv) || HasBytes(sector, 8, "mp42"sv))
        return 18;
    return IsoMediaBrandExtension(sector).empty() ? kUnknownType : 18;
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

std::string_view IsoMediaBrandExtension(Bytes sector) {
    if (!HasBytes(sector, 4, kFileType))
        return {};
    for (const Brand& known : kItunesBrands) {
        if (HasBytes(sector, 8, known.brand))
            return known.extension;
    }
    return {};
}

uint64_t MeasureMp4Marker(CarveContext& context, Bytes sector) {
    ProducedMarkerSearch search;
    return ScanLength(context, sector, {.cap = 6 * kGiB, .search = &search});
}

const Detector kMp4{DetectMp4, {}};
const Detector kThreeGp{DetectThreeGp, {}};
const Detector kQuickTime{DetectQuickTime, {}};

}  // namespace torvane::formats
