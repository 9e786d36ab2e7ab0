// Monkey's Audio: "MAC " header; an APEv2 tag (header and footer "APETAGEX", version 2000)
// closes the file.
#include "signature/byte_match.h"
#include "signature/formats/formats.h"
#include "signature/scan_loop.h"
#include "signature/signature.h"

namespace torvane::formats {

namespace {

constexpr std::string_view kTagMarker = "APETAGEX\xD0\x07";
constexpr uint64_t kFooterBytes = 32;

int DetectMonkeysAudio(CarveContext& /*context*/, Bytes sector) {
    return HasBytes(sector, 0, "MAC ") ? 25 : kUnknownType;
}

// A tag header followed by its footer in the same chunk ends the file 32 bytes past the
// footer's start; a lone tag marker ends it with the chunk.
class TagSearch final : public EndMarkerSearch {
  public:
    std::optional<uint64_t> Search(uint64_t fileOffset, Bytes data) override {
        const size_t first = FindBytes(data, kTagMarker);
        if (first == kNotFound)
            return std::nullopt;
        const size_t second = FindBytes(data, kTagMarker, first + kTagMarker.size());
        if (second == kNotFound)
            return fileOffset + data.size();
        return fileOffset + second + kFooterBytes;
    }
};

}  // namespace

uint64_t MeasureApeTag(CarveContext& context, Bytes sector) {
    TagSearch search;
    return ScanLength(context, sector, {.cap = 2 * kGiB, .search = &search});
}

const Detector kMonkeysAudio{DetectMonkeysAudio, "M"};

}  // namespace torvane::formats
