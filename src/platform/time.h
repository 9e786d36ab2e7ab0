// Calendar times, FILETIME values and a millisecond clock.
//
// A FILETIME counts 100-nanosecond intervals since 1601-01-01 00:00:00. Found files carry their
// times in this form, because the file systems we read (NTFS directly, FAT through the calendar
// conversion) are defined around it. No time-zone conversion happens here.
#pragma once

#include <cstdint>

namespace torvane {

using FileTime = uint64_t;

inline constexpr FileTime kFileTimeTicksPerSecond = 10'000'000;
// FILETIME of 1970-01-01 00:00:00.
inline constexpr FileTime kUnixEpochAsFileTime = 116'444'736'000'000'000ULL;

struct SystemTime {
    uint16_t year = 0;
    uint16_t month = 0;      // 1..12
    uint16_t dayOfWeek = 0;  // 0 = Sunday; ignored on input
    uint16_t day = 0;        // 1..31
    uint16_t hour = 0;
    uint16_t minute = 0;
    uint16_t second = 0;
    uint16_t milliseconds = 0;
};

// Fails (returns false, leaves *out alone) unless every field is in range: year 1601..30827,
// a real day of that month (leap years included), hour < 24, minute < 60, second < 60,
// milliseconds < 1000.
bool SystemTimeToFileTime(const SystemTime& time, FileTime* out);
// Fails for values above 0x7FFFFFFFFFFFFFFF.
bool FileTimeToSystemTime(FileTime time, SystemTime* out);

FileTime UnixTimeToFileTime(int64_t seconds, uint32_t nanoseconds = 0);
// Whole seconds since 1970 (negative before it).
int64_t FileTimeToUnixTime(FileTime time);

// The current local calendar time.
SystemTime LocalTimeNow();
// The local calendar time of a Unix time, milliseconds 0.
SystemTime LocalTimeOf(int64_t unixSeconds);
// Milliseconds from a steady clock with an arbitrary origin, for durations and time-left figures.
uint64_t TickCountMs();

}  // namespace torvane
