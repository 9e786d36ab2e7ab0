// ASF (wmv, asf, wma): the header object GUID; the file-properties object gives the size.
#include <algorithm>

#include "platform/binary.h"
#include "signature/byte_match.h"
#include "signature/carve_context.h"
#include "signature/formats/formats.h"
#include "signature/scan_loop.h"
#include "signature/signature.h"

namespace torvane::formats {

using namespace std::string_view_literals;

namespace {

constexpr auto kHeaderObject = "\x30\x26\xB2\x75\x8E\x66\xCF\x11\xA6\xD9\x00\xAA\x00\x62\xCE\x6C"sv;
constexpr auto kFilePropertiesObject =
    "\xA1\xDC\xAB\x8C\x47\xA9\xCF\x11\x8E\xE4\x00\xC0\x0C\x20\x53\x65"sv;
constexpr uint64_t kCap = 256 * kMiB;

int DetectAsf(CarveContext& /*context*/, Bytes sector) {
    return sector.size() >= 24 && HasBytes(sector, 0, kHeaderObject) ? 24 : kUnknownType;
}

}  // namespace

uint64_t MeasureAsfHeaderSize(CarveContext& context, Bytes sector) {
    const size_t object = FindBytes(sector, kFilePropertiesObject, 30);
    if (object == kNotFound || !Fits(sector, object + 88, 4))
        return context.SectorBytes();
    const bool broadcast = (LoadLe32(sector, object + 88) & 1) != 0;
    if (broadcast)
        return context.SectorBytes();
    const uint64_t size = LoadLe64(sector, object + 40);
    return (size >> 32) != 0 ? kCap : std::min(size, kCap);
}

const Detector kAsf{DetectAsf, "\x30"};

}  // namespace torvane::formats
