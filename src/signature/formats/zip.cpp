// ZIP archives (and the Office Open XML documents stored as ZIP): the last end-of-central-
// directory record of a chunk ends the file 22 bytes after its start (a comment is cut off).
#include "signature/byte_match.h"
#include "signature/formats/formats.h"
#include "signature/scan_loop.h"
#include "signature/signature.h"
#include "signature/zip_records.h"

namespace torvane::formats {

namespace {

int DetectZip(CarveContext& /*context*/, Bytes sector) {
    return sector.size() >= 48 && HasBytes(sector, 0, zip::kLocalHeader) ? 35 : kUnknownType;
}

uint64_t MeasureZipEndWithin(CarveContext& context, Bytes sector, uint64_t cap) {
    LastRecordSearch search(zip::kEndOfDirectory, zip::kEndRecordBytes);
    return ScanLength(context, sector, {.cap = cap, .search = &search});
}

}  // namespace

uint64_t MeasureZipEnd(CarveContext& context, Bytes sector) {
    return MeasureZipEndWithin(context, sector, 4 * kGiB);
}
uint64_t MeasureOfficeZipEnd(CarveContext& context, Bytes sector) {
    return MeasureZipEndWithin(context, sector, 128 * kMiB);
}

const Detector kZip{DetectZip, "P"};

}  // namespace torvane::formats
