// PNG pictures: the 8-byte signature; the IEND chunk's type and CRC end the file.
#include "signature/byte_match.h"
#include "signature/carve_context.h"
#include "signature/formats/formats.h"
#include "signature/scan_loop.h"
#include "signature/signature.h"

namespace torvane::formats {

using namespace std::string_view_literals;

namespace {
int DetectPng(CarveContext& /*context*/, Bytes sector) {
    return HasBytes(sector, 0, "\x89PNG\r\n\x1A\n"sv) ? 30 : kUnknownType;
}
}  // namespace

uint64_t MeasurePngEnd(CarveContext& context, Bytes sector) {
    AlignedMarkerSearch search("IEND\xAE\x42\x60\x82"sv, context.SectorBytes());
    return ScanLength(context, sector,
                      {.cap = 128 * kMiB, .search = &search, .searchCandidate = true});
}

const Detector kPng{DetectPng, "\x89"};

}  // namespace torvane::formats
