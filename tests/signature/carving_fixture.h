// Shared setup of the signature tests: a carving context of the test's own, as a carving engine
// owns one, and one call that identifies and measures the file starting at a sector of a
// synthetic image in it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "signature/carve_context.h"
#include "signature/signature.h"
#include "support/synthetic_image.h"

namespace torvane::testing {

struct Measured {
    ErrorCode result = -1;
    std::string name;
    int type = -1;
    uint64_t length = 0;
};

inline std::vector<uint8_t> ByteList(std::initializer_list<int> values) {
    std::vector<uint8_t> bytes;
    for (int v : values)
        bytes.push_back(static_cast<uint8_t>(v));
    return bytes;
}

class CarvingTest : public ::testing::Test {
  protected:
    CarveContext& Context() { return *context_; }
    // Starts over with a new context, as a new carving engine does.
    void FreshContext() { context_ = std::make_unique<CarveContext>(); }

    // Identifies the sector at `lba` of `source` (whose bytes `image` holds) and measures it.
    Measured MeasureAt(SectorSource& source, SyntheticImage& image, uint64_t lba,
                       uint32_t sectorSize = 512, uint64_t sectorsTotal = 1000) {
        Measured out;
        out.result = IdentifyAndMeasure(Context(), static_cast<int>(sectorSize), source,
                                        image.Sector(lba, sectorSize), lba, 0, sectorsTotal, 0, 0,
                                        &out.name, &out.type, &out.length);
        return out;
    }
    Measured MeasureAt(SyntheticImage& image, uint64_t lba, uint32_t sectorSize = 512) {
        SectorSource source = image.ToSource();
        return MeasureAt(source, image, lba, sectorSize);
    }

  private:
    std::unique_ptr<CarveContext> context_ = std::make_unique<CarveContext>();
};

}  // namespace torvane::testing
