// RIFF files: AVI video and WAVE audio; the RIFF header holds the file size.
#include "platform/binary.h"
#include "signature/byte_match.h"
#include "signature/carve_context.h"
#include "signature/formats/formats.h"
#include "signature/scan_loop.h"
#include "signature/signature.h"

namespace torvane::formats {

using namespace std::string_view_literals;

namespace {

int DetectAvi(CarveContext& /*context*/, Bytes sector) {
    return sector.size() >= 16 && HasBytes(sector, 0, "RIFF"sv) && HasBytes(sector, 8, "AVI "sv) &&
                   HasBytes(sector, 12, "LIST"sv)
               ? 22
               : kUnknownType;
}

int DetectWave(CarveContext& /*context*/, Bytes sector) {
    return sector.size() >= 16 && HasBytes(sector, 0, "RIFF"sv) && HasBytes(sector, 8, "WAVE"sv) &&
                   HasBytes(sector, 12, "fmt "sv)
               ? 21
               : kUnknownType;
}

}  // namespace

uint64_t MeasureRiffSize(CarveContext& context, Bytes sector) {
    if (sector.size() < 16)
        return context.SectorBytes();
    return uint64_t{LoadLe32(sector, 4)} + 8;
}

// The string lists the possible first bytes; without "R" in it the detector would not be asked
// about a RIFF sector.
const Detector kAvi{DetectAvi, "R"};
const Detector kWave{DetectWave, "R"};

}  // namespace torvane::formats
