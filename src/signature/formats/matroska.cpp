// Matroska (mkv): the EBML header magic.
#include "signature/byte_match.h"
#include "signature/formats/formats.h"
#include "signature/signature.h"

namespace torvane::formats {

using namespace std::string_view_literals;

namespace {
int DetectMatroska(CarveContext& /*context*/, Bytes sector) {
    return sector.size() >= 16 && HasBytes(sector, 0, "\x1A\x45\xDF\xA3"sv) ? 19 : kUnknownType;
}
}  // namespace

const Detector kMatroska{DetectMatroska, "\x1A"};

}  // namespace torvane::formats
