// Sizes and durations as the windows show them. The unit words are fixed English and the decimal
// point is always ".", whatever the language or the locale.
#pragma once

#include <cstdint>
#include <string>

namespace torvane::ui {

// "1.50 KB", "3.00 GB", "1.00 TB" (two decimals from 1 KiB up, binary units), "1023 Bytes";
// below 1 KiB, also for a negative count, the low 32 bits of `bytes` as a signed number.
std::string FormatSize(int64_t bytes);

// "59 Sec", "59 Min 59 Sec", "1 Hour 0 Min" (seconds are dropped from one hour up).
std::string FormatDuration(int64_t seconds);

}  // namespace torvane::ui
