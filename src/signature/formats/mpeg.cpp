// MPEG program streams (pack header followed by a system header) and elementary video streams
// (sequence header followed by a group of pictures), and raw MPEG audio frames.
#include <algorithm>

#include "signature/byte_match.h"
#include "signature/carve_context.h"
#include "signature/formats/formats.h"
#include "signature/scan_loop.h"
#include "signature/signature.h"

namespace torvane::formats {

using namespace std::string_view_literals;

namespace {

constexpr auto kPackHeader = "\x00\x00\x01\xBA"sv;
constexpr auto kSystemHeader = "\x00\x00\x01\xBB"sv;
constexpr auto kSequenceHeader = "\x00\x00\x01\xB3"sv;
constexpr auto kGroupOfPictures = "\x00\x00\x01\xB8"sv;
constexpr auto kSequenceEnd = "\x00\x00\x01\xB7"sv;
constexpr auto kProgramEnd = "\x00\x00\x01\xB9"sv;

int DetectAudioFrame(CarveContext& /*context*/, Bytes sector) {
    return HasBytes(sector, 0, "\xFF\xFD\xE4\x00"sv) ? 11 : kUnknownType;
}

}  // namespace

int DetectMpegStream(CarveContext& /*context*/, Bytes sector) {
    if (sector.size() < 16)
        return kUnknownType;
    const Bytes head = sector.first(std::min<size_t>(sector.size(), 32));
    if (HasBytes(sector, 0, kPackHeader) && FindBytes(head, kSystemHeader) != kNotFound)
        return 15;
    if (HasBytes(sector, 0, kSequenceHeader) && FindBytes(head, kGroupOfPictures) != kNotFound)
        return 15;
    return kUnknownType;
}

uint64_t MeasureMpegEndCode(CarveContext& context, Bytes sector) {
    AlignedMarkerSearch search(HasBytes(sector, 0, kSequenceHeader) ? kSequenceEnd : kProgramEnd,
                               context.SectorBytes());
    return ScanLength(context, sector,
                      {.cap = 6 * kGiB, .search = &search, .mpegBoundaries = true});
}

const Detector kMpegStream{DetectMpegStream, "\x00"sv};
const Detector kMpegAudioFrame{DetectAudioFrame, "\xFF"sv};

}  // namespace torvane::formats
