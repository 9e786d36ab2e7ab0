// gzip streams: deflate method, plausible flags, extra flags and operating system.
#include "signature/byte_match.h"
#include "signature/formats/formats.h"
#include "signature/signature.h"

namespace torvane::formats {

namespace {
int DetectGzip(CarveContext& /*context*/, Bytes sector) {
    if (sector.size() < 16 || !HasBytes(sector, 0, "\x1F\x8B\x08"))
        return kUnknownType;
    const bool flags = sector[3] == 0 || sector[3] == 8;
    const bool extraFlags = sector[8] == 2 || sector[8] == 4;
    const bool system = sector[9] < 14 || sector[9] == 0xFF;
    return flags && extraFlags && system ? 36 : kUnknownType;
}
}  // namespace

const Detector kGzip{DetectGzip, "\x1F"};

}  // namespace torvane::formats
