// The scan loop shared by the length rules that walk forward over the following sectors.
//
// The file starts as one sector (the candidate). Chunks of up to 64 KiB after it are read into
// the carving context's scratch buffer; progress is reported once per chunk; each sector of a
// chunk is tested as a boundary (another file's header or file-system metadata ends the file
// before it). A rule may add an end-marker search that sees the file's data as it arrives (only
// the part before any boundary) and may decide the length.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace torvane {

class CarveContext;

inline constexpr uint64_t kMiB = 1ULL << 20;
inline constexpr uint64_t kGiB = 1ULL << 30;

class EndMarkerSearch {
  public:
    // `data` holds the file's bytes from byte `fileOffset` on. Returns the file's length when
    // these bytes decide it.
    virtual std::optional<uint64_t> Search(uint64_t fileOffset, std::span<const uint8_t> data) = 0;
    // The length once the scan ended without a decision at `scannedLength`.
    virtual uint64_t Finish(uint64_t scannedLength) { return scannedLength; }

  protected:
    ~EndMarkerSearch() = default;
};

// A search that only remembers a candidate end (a later chunk's candidate replaces an earlier
// one) while the scan runs on to a boundary, the cap or a failed read; the file then ends at the
// smaller of the scanned length and the candidate (ID3v1 tags, JPEG end-of-image markers).
class CandidateEndSearch : public EndMarkerSearch {
  public:
    uint64_t Finish(uint64_t scannedLength) override {
        return candidateEnd_ ? std::min(scannedLength, *candidateEnd_) : scannedLength;
    }

  protected:
    ~CandidateEndSearch() = default;
    void SetCandidate(uint64_t end) { candidateEnd_ = end; }

  private:
    std::optional<uint64_t> candidateEnd_;
};

struct ScanOptions {
    uint64_t cap = 0;
    EndMarkerSearch* search = nullptr;
    // The search sees the candidate sector itself first (JPEG, GIF, PNG, MIDI).
    bool searchCandidate = false;
    // Further MPEG pack and sequence headers do not end the file.
    bool mpegBoundaries = false;
};

// Scans from the context's start LBA on its source, with its sector size.
uint64_t ScanLength(CarveContext& context, std::span<const uint8_t> candidate,
                    const ScanOptions& options);

// The length rule "scan, N": the first boundary, the cap or a failed read ends the file.
template <uint64_t Cap>
uint64_t MeasureByScan(CarveContext& context, std::span<const uint8_t> candidate) {
    return ScanLength(context, candidate, ScanOptions{.cap = Cap});
}

// Offset just past the first `marker` in `data` that is aligned: the byte after it starts a
// sector of `data`, or the rest of that sector is all zero. Unaligned hits are passed over.
// kNotFound (from byte_match.h) when there is none.
size_t FindAlignedEnd(std::span<const uint8_t> data, std::string_view marker, size_t sectorSize);
// True when a marker ending at `end` is aligned in the sense above.
bool IsAlignedEnd(std::span<const uint8_t> data, size_t end, size_t sectorSize);

// The file ends just past the first aligned `marker` (GIF, PNG, RAR, MPEG end codes), for
// sectors of `sectorSize` bytes.
class AlignedMarkerSearch final : public EndMarkerSearch {
  public:
    AlignedMarkerSearch(std::string_view marker, uint64_t sectorSize)
        : marker_(marker), sectorSize_(static_cast<size_t>(sectorSize)) {}
    std::optional<uint64_t> Search(uint64_t fileOffset, std::span<const uint8_t> data) override;

  private:
    std::string_view marker_;
    size_t sectorSize_;
};

// The file ends `recordBytes` after the start of the last `marker` of a chunk (archive end
// records: ZIP, 7-Zip).
class LastRecordSearch final : public EndMarkerSearch {
  public:
    LastRecordSearch(std::string_view marker, uint64_t recordBytes)
        : marker_(marker), recordBytes_(recordBytes) {}
    std::optional<uint64_t> Search(uint64_t fileOffset, std::span<const uint8_t> data) override;

  private:
    std::string_view marker_;
    uint64_t recordBytes_;
};

// Hands the context's progress numbers plus `sectorsRead` to its progress callback once; returns
// the callback's result (0 without a callback).
int ReportProgress(CarveContext& context, uint64_t sectorsRead);

// Sectors of the context's sector size from `lba` to the end of its source (UINT64_MAX without
// a source).
uint64_t SectorsToSourceEnd(const CarveContext& context, uint64_t lba);

// The first `needed` bytes of the file: the candidate sector when they fit in it, otherwise
// 64 KiB read at the context's start LBA into its scratch buffer. Empty when that read fails or
// the bytes do not fit in 64 KiB either.
std::span<const uint8_t> FileHead(CarveContext& context, std::span<const uint8_t> candidate,
                                  uint64_t needed);

}  // namespace torvane
