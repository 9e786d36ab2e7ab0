// Microsoft cabinet archives: "MSCF"; the header holds the cabinet's size.
#include <algorithm>

#include "platform/binary.h"
#include "signature/byte_match.h"
#include "signature/formats/formats.h"
#include "signature/scan_loop.h"
#include "signature/signature.h"

namespace torvane::formats {

namespace {
int DetectCabinet(CarveContext& /*context*/, Bytes sector) {
    return sector.size() >= 36 && HasBytes(sector, 0, "MSCF") ? 33 : kUnknownType;
}
}  // namespace

uint64_t MeasureCabinetHeaderSize(CarveContext& /*context*/, Bytes sector) {
    return std::min<uint64_t>(LoadLe32(sector, 8), kGiB);
}

const Detector kCabinet{DetectCabinet, "M"};

}  // namespace torvane::formats
