// Standard MIDI files: a 14-byte "MThd" header, then track chunks ("MTrk", big-endian length).
//
// The length is walked from the header's track count: 14 bytes plus, for every track, its
// 8-byte chunk header and its length. When the walk cannot finish within the data read (a
// boundary, the cap or a failed read comes first, or a chunk is not a track), the file ends
// like a plain scan.
#include <array>

#include "signature/byte_match.h"
#include "signature/formats/formats.h"
#include "signature/scan_loop.h"
#include "signature/signature.h"

namespace torvane::formats {

using namespace std::string_view_literals;

namespace {

constexpr uint64_t kHeaderBytes = 14;
constexpr size_t kChunkHeaderBytes = 8;

int DetectMidi(CarveContext& /*context*/, Bytes sector) {
    return sector.size() >= 16 && HasBytes(sector, 0, "MThd"sv) &&
                   HasBytes(sector, 4, "\x00\x00\x00\x06"sv) && HasBytes(sector, 14, "MTrk"sv)
               ? 13
               : kUnknownType;
}

class TrackWalk final : public EndMarkerSearch {
  public:
    explicit TrackWalk(uint16_t tracks) : tracksLeft_(tracks), failed_(tracks == 0) {}

    // Data arrives in file order without gaps, so a chunk header split between two pieces is
    // completed from the next one.
    std::optional<uint64_t> Search(uint64_t fileOffset, Bytes data) override {
        const uint64_t end = fileOffset + data.size();
        while (!failed_ && tracksLeft_ > 0) {
            if (next_ + have_ < fileOffset) {  // a candidate shorter than a sector left a gap
                failed_ = true;
                return std::nullopt;
            }
            while (have_ < kChunkHeaderBytes && next_ + have_ < end) {
                header_[have_] = data[static_cast<size_t>(next_ + have_ - fileOffset)];
                ++have_;
            }
            if (have_ < kChunkHeaderBytes)
                return std::nullopt;
            if (!HasBytes(header_, 0, "MTrk"sv)) {
                failed_ = true;
                return std::nullopt;
            }
            next_ += kChunkHeaderBytes + LoadBe32(header_, 4);
            have_ = 0;
            --tracksLeft_;
        }
        if (failed_ || next_ > end)
            return std::nullopt;
        return next_;
    }

  private:
    uint32_t tracksLeft_;
    bool failed_;
    uint64_t next_ = kHeaderBytes;
    std::array<uint8_t, kChunkHeaderBytes> header_{};
    size_t have_ = 0;
};

}  // namespace

uint64_t MeasureMidiTracks(CarveContext& context, Bytes sector) {
    TrackWalk walk(LoadBe16(sector, 10));
    return ScanLength(context, sector, {.cap = 8 * kMiB, .search = &walk, .searchCandidate = true});
}

const Detector kMidi{DetectMidi, "M"};

}  // namespace torvane::formats
