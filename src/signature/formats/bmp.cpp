// BMP pictures with a BITMAPINFOHEADER; the file header holds the file size.
#include <algorithm>

#include "platform/binary.h"
#include "signature/byte_match.h"
#include "signature/formats/formats.h"
#include "signature/scan_loop.h"
#include "signature/signature.h"

namespace torvane::formats {

namespace {
int DetectBmp(CarveContext& /*context*/, Bytes sector) {
    if (sector.size() < 40 || !(HasBytes(sector, 0, "BM") || HasBytes(sector, 0, "BA")))
        return kUnknownType;
    return LoadLe16(sector, 6) == 0 && LoadLe16(sector, 8) == 0 && LoadLe32(sector, 14) == 40
               ? 29
               : kUnknownType;
}
}  // namespace

uint64_t MeasureBmpHeaderSize(CarveContext& /*context*/, Bytes sector) {
    return std::min<uint64_t>(LoadLe32(sector, 2), 128 * kMiB);
}

const Detector kBmp{DetectBmp, "B"};

}  // namespace torvane::formats
