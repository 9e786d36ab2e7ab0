// Photoshop documents: "8BPS".
#include "signature/byte_match.h"
#include "signature/formats/formats.h"
#include "signature/signature.h"

namespace torvane::formats {

namespace {
int DetectPhotoshop(CarveContext& /*context*/, Bytes sector) {
    return sector.size() >= 40 && HasBytes(sector, 0, "8BPS") ? 28 : kUnknownType;
}
}  // namespace

const Detector kPhotoshop{DetectPhotoshop, "8"};

}  // namespace torvane::formats
