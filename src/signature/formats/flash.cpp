// Flash: SWF movies (compressed "CWS" or plain "FWS") and FLV video.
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

int DetectSwf(CarveContext& /*context*/, Bytes sector) {
    if (sector.size() < 8)
        return kUnknownType;
    const uint8_t version = sector[3];
    if (HasBytes(sector, 0, "CWS"sv) && version >= 6 && version <= 15)
        return 26;
    if (HasBytes(sector, 0, "FWS"sv) && version < 6)
        return 26;
    return kUnknownType;
}

int DetectFlv(CarveContext& /*context*/, Bytes sector) {
    return sector.size() >= 16 && HasBytes(sector, 0, "FLV\x01"sv) &&
                   HasBytes(sector, 5, "\x00\x00\x00\x09"sv)
               ? 27
               : kUnknownType;
}

}  // namespace

// Only an uncompressed movie's header size can be trusted as the file's size.
uint64_t MeasureSwfHeaderSize(CarveContext& context, Bytes sector) {
    if (LoadU8(sector, 0) != 'F')
        return context.SectorBytes();
    return std::min<uint64_t>(LoadLe32(sector, 4), 256 * kMiB);
}

const Detector kSwf{DetectSwf, "CF"};
const Detector kFlv{DetectFlv, "F"};

}  // namespace torvane::formats
