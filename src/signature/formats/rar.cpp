// RAR archives (version 1.5 to 4): the marker block; the end-of-archive block ends the file.
#include "signature/byte_match.h"
#include "signature/carve_context.h"
#include "signature/formats/formats.h"
#include "signature/scan_loop.h"
#include "signature/signature.h"

namespace torvane::formats {

using namespace std::string_view_literals;

namespace {
int DetectRar(CarveContext& /*context*/, Bytes sector) {
    return HasBytes(sector, 0, "Rar!\x1A\x07\x00"sv) ? 37 : kUnknownType;
}
}  // namespace

uint64_t MeasureRarEnd(CarveContext& context, Bytes sector) {
    AlignedMarkerSearch search("\xC4\x3D\x7B\x00\x40\x07\x00"sv, context.SectorBytes());
    return ScanLength(context, sector, {.cap = 4 * kGiB, .search = &search});
}

const Detector kRar{DetectRar, "R"};

}  // namespace torvane::formats
