// SMAF mobile music (mmf): the "MMMD" file chunk.
#include "signature/byte_match.h"
#include "signature/formats/formats.h"
#include "signature/signature.h"

namespace torvane::formats {

namespace {
int DetectSmaf(CarveContext& /*context*/, Bytes sector) {
    return HasBytes(sector, 0, "MMMD") ? 14 : kUnknownType;
}
}  // namespace

const Detector kSmaf{DetectSmaf, "M"};

}  // namespace torvane::formats
