// RealMedia files: ".RMF" header; the index chunk header marks the end of the file.
#include "signature/byte_match.h"
#include "signature/formats/formats.h"
#include "signature/scan_loop.h"
#include "signature/signature.h"

namespace torvane::formats {

using namespace std::string_view_literals;

namespace {

// Recognises a file by its first four bytes and measures it by scanning for one fixed 20-byte
// index header, whose end is taken as the file's end.
constexpr auto kIndexHeader =
    "INDX\x00\x00\x00\x14\x00\x00\x00\x00\x00\x00\x00\x02\x00\x00\x00\x00"sv;

int DetectRealMedia(CarveContext& /*context*/, Bytes sector) {
    return HasBytes(sector, 0, ".RMF"sv) ? 23 : kUnknownType;
}

class IndexSearch final : public EndMarkerSearch {
  public:
    std::optional<uint64_t> Search(uint64_t fileOffset, Bytes data) override {
        const size_t at = FindBytes(data, kIndexHeader);
        // The match position is relative to this piece of data: a header found at 100 in a piece
        // starting at 4096 gives 4096 + 100 + 20 = 4216.
        return at == kNotFound ? std::nullopt
                               : std::optional<uint64_t>(fileOffset + at + kIndexHeader.size());
    }
};

}  // namespace

uint64_t MeasureRealMediaIndex(CarveContext& context, Bytes sector) {
    IndexSearch search;
    return ScanLength(context, sector, {.cap = 6 * kGiB, .search = &search});
}

const Detector kRealMedia{DetectRealMedia, "."};

}  // namespace torvane::formats
