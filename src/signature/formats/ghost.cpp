// Ghost disk images: recognised so that they end other files, never carved.
#include "platform/binary.h"
#include "signature/byte_match.h"
#include "signature/formats/formats.h"
#include "signature/signature.h"

namespace torvane::formats {

namespace {
int DetectGhostImage(CarveContext& /*context*/, Bytes sector) {
    return Fits(sector, 0, 4) && LoadLe32(sector, 0) == 0x0000EFFE ? 9 : kUnknownType;
}
}  // namespace

const Detector kGhostImage{DetectGhostImage, "\xFE"};

}  // namespace torvane::formats
