// Mail stores: Outlook Express folders (dbx) and Outlook personal folders (pst).
#include "signature/byte_match.h"
#include "signature/formats/formats.h"
#include "signature/signature.h"

namespace torvane::formats {

namespace {

int DetectOutlookExpressStore(CarveContext& /*context*/, Bytes sector) {
    return sector.size() >= 16 && HasBytes(sector, 0, "\xCF\xAD\x12\xFE") ? 40 : kUnknownType;
}

int DetectOutlookStore(CarveContext& /*context*/, Bytes sector) {
    return sector.size() >= 16 && HasBytes(sector, 0, "!BDN") && HasBytes(sector, 8, "SM")
               ? 38
               : kUnknownType;
}

}  // namespace

const Detector kOutlookExpressStore{DetectOutlookExpressStore, "\xCF"};
const Detector kOutlookStore{DetectOutlookStore, "!"};

}  // namespace torvane::formats
