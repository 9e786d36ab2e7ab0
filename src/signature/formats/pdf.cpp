// PDF documents: "%PDF-"; the last "%%EOF" of a chunk (or, failing that, its last "trailer")
// ends the file.
#include "signature/byte_match.h"
#include "signature/formats/formats.h"
#include "signature/scan_loop.h"
#include "signature/signature.h"

namespace torvane::formats {

namespace {

constexpr std::string_view kEndOfFile = "%%EOF";
constexpr std::string_view kTrailer = "trailer";

int DetectPdf(CarveContext& /*context*/, Bytes sector) {
    return HasBytes(sector, 0, "%PDF-") ? 8 : kUnknownType;
}

class EndOfFileSearch final : public EndMarkerSearch {
  public:
    std::optional<uint64_t> Search(uint64_t fileOffset, Bytes data) override {
        for (const std::string_view marker : {kEndOfFile, kTrailer}) {
            if (const size_t at = FindLastBytes(data, marker); at != kNotFound)
                return fileOffset + at + marker.size();
        }
        return std::nullopt;
    }
};

}  // namespace

uint64_t MeasurePdfEnd(CarveContext& context, Bytes sector) {
    EndOfFileSearch search;
    return ScanLength(context, sector, {.cap = kGiB, .search = &search});
}

const Detector kPdf{DetectPdf, "%"};

}  // namespace torvane::formats
