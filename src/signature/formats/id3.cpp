// MP3 files that start with an ID3v2 tag; an ID3v1 "TAG" block of 128 bytes may close them.

#include "platform/binary.h"
#include "signature/byte_match.h"
#include "signature/formats/formats.h"
#include "signature/scan_loop.h"
#include "signature/signature.h"

namespace torvane::formats {

namespace {

constexpr uint64_t kTagBlockBytes = 128;

// Version bytes are never FF, the flags leave the low five bits clear and the tag size is
// four 7-bit bytes. Bytes missing from a short input are taken as 0.
int DetectId3(CarveContext& /*context*/, Bytes sector) {
    if (!HasBytes(sector, 0, "ID3"))
        return kUnknownType;
    if (LoadU8(sector, 3) == 0xFF || LoadU8(sector, 4) == 0xFF || (LoadU8(sector, 5) & 0x1F) != 0)
        return kUnknownType;
    for (size_t i = 6; i <= 9; ++i) {
        if (LoadU8(sector, i) >= 0x80)
            return kUnknownType;
    }
    return 12;
}

// The last chunk's first "TAG" is the candidate end; the scan itself runs on regardless.
class TagSearch final : public CandidateEndSearch {
  public:
    std::optional<uint64_t> Search(uint64_t fileOffset, Bytes data) override {
        if (const size_t at = FindBytes(data, "TAG"); at != kNotFound)
            SetCandidate(fileOffset + at + kTagBlockBytes);
        return std::nullopt;
    }
};

}  // namespace

uint64_t MeasureId3v1Tag(CarveContext& context, Bytes sector) {
    TagSearch search;
    return ScanLength(context, sector, {.cap = 2 * kGiB, .search = &search});
}

const Detector kId3{DetectId3, "I"};

}  // namespace torvane::formats
