// JPEG pictures (JFIF or Exif); the end-of-image marker FF D9 ends the file.
//
// FF D9 also ends embedded thumbnails and can occur in entropy-coded data, so a chunk's first
// aligned FF D9 is only a candidate: the scan runs on to a boundary and the smaller end wins.

#include "signature/byte_match.h"
#include "signature/carve_context.h"
#include "signature/formats/formats.h"
#include "signature/scan_loop.h"
#include "signature/signature.h"

namespace torvane::formats {

using namespace std::string_view_literals;

namespace {

constexpr auto kEndOfImage = "\xFF\xD9"sv;

int DetectJpeg(CarveContext& /*context*/, Bytes sector) {
    if (sector.size() < 16)
        return kUnknownType;
    if (HasBytes(sector, 0, "\xFF\xD8\xFF\xE0"sv) && HasBytes(sector, 6, "JFIF"sv))
        return 10;
    if (HasBytes(sector, 0, "\xFF\xD8\xFF\xE1"sv) && HasBytes(sector, 6, "Exif"sv))
        return 10;
    return kUnknownType;
}

// The end just past the first FF D9 of `data` when that one is aligned.
std::optional<uint64_t> FirstAlignedEnd(uint64_t fileOffset, Bytes data, uint64_t sectorSize) {
    const size_t at = FindBytes(data, kEndOfImage);
    if (at == kNotFound || !IsAlignedEnd(data, at + kEndOfImage.size(), sectorSize))
        return std::nullopt;
    return fileOffset + at + kEndOfImage.size();
}

class EndOfImageSearch final : public CandidateEndSearch {
  public:
    explicit EndOfImageSearch(uint64_t sectorSize) : sectorSize_(sectorSize) {}

    std::optional<uint64_t> Search(uint64_t fileOffset, Bytes data) override {
        if (fileOffset == 0)
            return FirstAlignedEnd(0, data, sectorSize_);  // the candidate sector decides alone
        if (const auto end = FirstAlignedEnd(fileOffset, data, sectorSize_))
            SetCandidate(*end);
        return std::nullopt;
    }

  private:
    uint64_t sectorSize_;
};

}  // namespace

uint64_t MeasureJpegEnd(CarveContext& context, Bytes sector) {
    EndOfImageSearch search(context.SectorBytes());
    return ScanLength(context, sector,
                      {.cap = 128 * kMiB, .search = &search, .searchCandidate = true});
}

const Detector kJpeg{DetectJpeg, "\xFF"};

}  // namespace torvane::formats
