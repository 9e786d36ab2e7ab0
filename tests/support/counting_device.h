// A memory device that counts the reads reaching it, for tests that bound how often an engine
// goes back to the disk.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "disk/sector_source.h"

namespace torvane::testing {

class CountingDevice final : public SectorDevice {
  public:
    CountingDevice(std::unique_ptr<MemorySectorDevice> inner, uint64_t* reads)
        : inner_(std::move(inner)), reads_(reads) {}
    ErrorCode ReadAt(uint64_t offset, std::span<uint8_t> buffer, size_t* got) override {
        ++*reads_;
        return inner_->ReadAt(offset, buffer, got);
    }

  private:
    std::unique_ptr<MemorySectorDevice> inner_;
    uint64_t* reads_;
};

}  // namespace torvane::testing
