// 7-Zip archives: the signature header; the end header's property bytes near the file's end.
#include "signature/byte_match.h"
#include "signature/formats/formats.h"
#include "signature/scan_loop.h"
#include "signature/signature.h"

namespace torvane::formats {

using namespace std::string_view_literals;

namespace {

constexpr auto kEndMarker = "\x00\x07\x0B\x01\x00\x01\x23\x03\x01\x01\x05\x5D"sv;
constexpr uint64_t kEndBytes = 27;

int DetectSevenZip(CarveContext& /*context*/, Bytes sector) {
    return HasBytes(sector, 0, "7z\xBC\xAF\x27"sv) ? 34 : kUnknownType;
}

}  // namespace

uint64_t MeasureSevenZipEnd(CarveContext& context, Bytes sector) {
    LastRecordSearch search(kEndMarker, kEndBytes);
    return ScanLength(context, sector, {.cap = 4 * kGiB, .search = &search});
}

const Detector kSevenZip{DetectSevenZip, "7"};

}  // namespace torvane::formats
