// GIF pictures: "GIF87a" / "GIF89a"; the trailer 00 3B ends the file.
#include "signature/byte_match.h"
#include "signature/carve_context.h"
#include "signature/formats/formats.h"
#include "signature/scan_loop.h"
#include "signature/signature.h"

namespace torvane::formats {

using namespace std::string_view_literals;

namespace {

// Recognises pictures by GIF followed by two digits and a lowercase letter, and takes their length
// from a scan for the trailer.
bool IsDigit(uint8_t c) {
    return c >= '0' && c <= '9';
}

int DetectGif(CarveContext& /*context*/, Bytes sector) {
    if (sector.size() < 8 || !HasBytes(sector, 0, "GIF"sv))
        return kUnknownType;
    return IsDigit(sector[3]) && IsDigit(sector[4]) && sector[5] >= 'a' && sector[5] <= 'z'
               ? 31
               : kUnknownType;
}

}  // namespace

uint64_t MeasureGifTrailer(CarveContext& context, Bytes sector) {
    AlignedMarkerSearch search("\x00\x3B"sv, context.SectorBytes());
    return ScanLength(context, sector,
                      {.cap = 128 * kMiB, .search = &search, .searchCandidate = true});
}

const Detector kGif{DetectGif, "G"};

}  // namespace torvane::formats
