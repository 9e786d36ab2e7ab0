// FAT directory dates and times as FILETIME values.
//
// FAT keeps calendar values without a time zone: date = day (bits 0-4), month (bits 5-8) and
// year - 1980 (bits 9-15); time = seconds / 2 (bits 0-4), minute (bits 5-10), hour (bits 11-15).
#pragma once

#include <cstdint>

#include "platform/time.h"

namespace torvane {

// Converts a date and time as they stand. `tenMilliseconds` is the creation-time byte that adds
// finer resolution; a count above 100 adds one second. Fails (returns false, leaves *out alone)
// when the calendar value is not a real date and time.
bool FatDateTimeToFileTime(uint16_t date, uint16_t time, uint8_t tenMilliseconds, FileTime* out);

}  // namespace torvane
