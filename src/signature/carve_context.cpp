#include "signature/carve_context.h"

#include <algorithm>

namespace torvane {

namespace {
constexpr size_t kScratchBytes = kMaxSectorSize;
}

void CarveContext::SetCallbacks(ProgressCallback callback, void* user, int scale) {
    progress = callback;
    progressUser = user;
    progressScale = scale;
}

std::span<uint8_t> CarveContext::Scratch() {
    // One sector of the largest accepted size fits. Later calls return the old content, not zeros.
    if (scratch_.size() < kScratchBytes)
        scratch_.resize(kScratchBytes);
    return scratch_;
}

std::span<uint8_t> CarveContext::DetectorBuffer(size_t bytes) {
    // A larger request can move the buffer and invalidate spans from earlier calls.
    if (detectorBuffer_.size() < bytes)
        detectorBuffer_.resize(bytes);
    return std::span(detectorBuffer_).first(bytes);
}

std::span<uint8_t> CarveContext::WalkBuffer(size_t bytes) {
    if (walkBuffer_.size() < bytes)
        walkBuffer_.resize(bytes);
    return std::span(walkBuffer_).first(bytes);
}

uint64_t CarveContext::SectorBytes() const {
    return static_cast<uint64_t>(std::clamp(sectorSize, 1, kMaxSectorSize));
}

bool CarveContext::Read(uint64_t lba, uint64_t count, std::span<uint8_t> buffer) {
    // The size is signed, so it is range-checked before the cast below could turn a negative into
    // a huge value.
    if (source == nullptr || !source->IsOpen() || sectorSize <= 0 || sectorSize > kMaxSectorSize)
        return false;
    uint64_t got = 0;
    // A short read counts as failure even when the call reports success.
    return ReadSectors(count, *source, buffer, lba, static_cast<uint32_t>(sectorSize), &got) ==
               err::kSuccess &&
           got == count;
}

bool CarveContext::InTransportStream(uint64_t lba) const {
    // Both ends are inclusive: a range from 100 to 199 covers 199 but not 200.
    return std::any_of(transportStreams.begin(), transportStreams.end(),
                       [lba](const LbaRange& r) { return r.first <= lba && lba <= r.last; });
}

}  // namespace torvane
