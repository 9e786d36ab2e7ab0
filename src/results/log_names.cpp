/*
 * Builds scan-log names from a prefix, a partition start and a local time.
 */
#include "results/log_names.h"

#include <array>
#include <cinttypes>
#include <cstdio>

namespace torvane {

std::string FormatLogName(std::string_view prefix, int64_t partitionStart, const SystemTime& time) {
    // The longest text is 20 characters for the start, an underscore and five 16-bit fields of 5
    // digits: 46 in all.
    std::array<char, 96> numbers{};
    std::snprintf(numbers.data(), numbers.size(), "%" PRId64 "_%d%d%d%d%2d", partitionStart,
                  time.year, time.month, time.day, time.hour, time.minute);
    return std::string(prefix) + numbers.data();
}

std::string LogNameNow(std::string_view prefix, int64_t partitionStart) {
    return FormatLogName(prefix, partitionStart, LocalTimeNow());
}

}  // namespace torvane
