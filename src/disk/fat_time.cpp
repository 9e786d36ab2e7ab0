#include "disk/fat_time.h"

namespace torvane {

bool FatDateTimeToFileTime(uint16_t date, uint16_t time, uint8_t tenMilliseconds, FileTime* out) {
    SystemTime calendar;
    calendar.year = static_cast<uint16_t>(1980 + (date >> 9));
    calendar.month = static_cast<uint16_t>((date >> 5) & 0x0F);
    calendar.day = static_cast<uint16_t>(date & 0x1F);
    calendar.hour = static_cast<uint16_t>(time >> 11);
    calendar.minute = static_cast<uint16_t>((time >> 5) & 0x3F);
    calendar.second = static_cast<uint16_t>((time & 0x1F) * 2);
    if (tenMilliseconds > 100)
        ++calendar.second;
    return SystemTimeToFileTime(calendar, out);
}

}  // namespace torvane
