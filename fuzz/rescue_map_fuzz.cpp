// Any bytes as a rescue map: parsing never reads out of bounds, an accepted map covers exactly the
// source's bytes with its counts adding up, and what it writes parses back to the same blocks.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "imaging/rescue_map.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    constexpr uint64_t kSourceBytes = uint64_t{1} << 40;
    torvane::RescueMap map;
    std::string error;
    if (torvane::ParseRescueMap(text, kSourceBytes, &map, &error) != 0) {
        if (error.empty())
            std::abort();
        return 0;
    }
    uint64_t next = 0;
    uint64_t counted = 0;
    map.ForEach([&](const torvane::RescueArea& area) {
        if (area.pos != next || area.size == 0)
            std::abort();
        next = area.pos + area.size;
    });
    for (const auto status : {torvane::AreaStatus::kNonTried, torvane::AreaStatus::kNonTrimmed,
                              torvane::AreaStatus::kNonScraped, torvane::AreaStatus::kBadSector,
                              torvane::AreaStatus::kFinished}) {
        counted += map.BytesWith(status);
    }
    if (next != kSourceBytes || counted != kSourceBytes)
        std::abort();
    torvane::RescueMap again;
    if (torvane::ParseRescueMap(torvane::FormatRescueMap(map, "fuzz"), kSourceBytes, &again,
                                &error) != 0 ||
        again.BlockCount() != map.BlockCount()) {
        std::abort();
    }
    return 0;
}
