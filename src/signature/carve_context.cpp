/*
 * Keeps the state that carving code shares: the current source and sector size, which must be set
 * before reading, and two buffers that grow on demand. Buffers are handed out as spans, so a span
 * must not be used after its buffer is released, reset or regrown.
 */
#include "signature/carve_context.h"

#include <algorithm>

namespace torvane {

namespace {
constexpr size_t kScratchBytes = kMaxSectorSize;
}

CarveContext& CarveContext::Instance() {
    static CarveContext context;
    return context;
}

void CarveContext::SetCallbacks(ProgressCallback callback, void* user, int scale) {
    progress = callback;
    progressUser = user;
    progressScale = scale;
}

void CarveContext::Reset() {
    sectorSize = 512;
    source = nullptr;
    startLba = currentLba = 0;
    tsMode = true;
    mtsMode = false;
    pass = DetectionPass::kBoundary;
    transportStreams.clear();
    sectorsDone = sectorsTotal = secondsLeft = filesFound = 0;
    SetCallbacks(nullptr, nullptr, 100);
    lastCallbackResult = 0;
    ReleaseScratch();
    detectorBuffer_ = {};
}

std::span<uint8_t> CarveContext::Scratch() {
    // One sector of the largest accepted size fits. Later calls return the old content, not zeros.
    if (scratch_.size() < kScratchBytes)
        scratch_.resize(kScratchBytes);
    return scratch_;
}

void CarveContext::ReleaseScratch() {
    scratch_ = {};
}

std::span<uint8_t> CarveContext::DetectorBuffer(size_t bytes) {
    // A larger request can move the buffer and invalidate spans from earlier calls.
    if (detectorBuffer_.size() < bytes)
        detectorBuffer_.resize(bytes);
    return std::span(detectorBuffer_).first(bytes);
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
