// TIFF pictures, big-endian ("MM") or little-endian ("II"), and the raw files built on them.
#include "signature/byte_match.h"
#include "signature/formats/formats.h"
#include "signature/signature.h"

namespace torvane::formats {

using namespace std::string_view_literals;

namespace {
int DetectTiff(CarveContext& /*context*/, Bytes sector) {
    return HasBytes(sector, 0, "MM\x00\x2A"sv) || HasBytes(sector, 0, "II\x2A\x00"sv)
               ? 32
               : kUnknownType;
}
}  // namespace

std::string_view TiffBrandExtension(Bytes sector) {
    return HasBytes(sector, 0, "II\x2A\x00"sv) && HasBytes(sector, 8, "CR\x02"sv)
               ? "cr2"sv
               : std::string_view{};
}

const Detector kTiff{DetectTiff, "MI"};

}  // namespace torvane::formats
