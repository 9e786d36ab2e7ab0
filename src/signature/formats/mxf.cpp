// MXF: the partition pack key of a header partition.
#include "signature/byte_match.h"
#include "signature/formats/formats.h"
#include "signature/signature.h"

namespace torvane::formats {

using namespace std::string_view_literals;

namespace {
constexpr auto kPartitionPackKey =
    "\x06\x0E\x2B\x34\x02\x05\x01\x01\x0D\x01\x02\x01\x01\x02\x04\x00"sv;

int DetectMxf(CarveContext& /*context*/, Bytes sector) {
    return sector.size() >= 16 && HasBytes(sector, 0, kPartitionPackKey) ? 48 : kUnknownType;
}
}  // namespace

const Detector kMxf{DetectMxf, "\x06"};

}  // namespace torvane::formats
