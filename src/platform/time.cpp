/*
 * Converts between calendar fields, FILETIME ticks and Unix seconds with integer arithmetic, and
 * reads the system clocks. Both calendar directions pass through a count of days from 1970-01-01,
 * shifted by kDaysFrom1601To1970 to start at the FILETIME epoch. SystemTimeToFileTime checks its
 * fields before the day arithmetic, which has no checks of its own. The time zone enters only in
 * LocalTimeOf, on which LocalTimeNow builds.
 */
#include "platform/time.h"

#include <chrono>
#include <ctime>

namespace torvane {

namespace {

constexpr int64_t kSecondsPerDay = 86'400;

bool IsLeapYear(int64_t year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DaysInMonth(int64_t year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// Days from 1970-01-01 to the given civil date (proleptic Gregorian calendar).
int64_t DaysFromCivil(int64_t year, unsigned month, unsigned day) {
    // January and February count as the last months of the previous year, so a leap day ends its
    // year and shifts no later month.
    year -= month <= 2 ? 1 : 0;
    // The -399 makes the division round down for negative years: year -1 gives era -1 and
    // yearOfEra 399, so yearOfEra stays in 0..399.
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const auto yearOfEra = static_cast<unsigned>(year - era * 400);
    // With March as month 0, (153 * m + 2) / 5 is the number of days before month m: for May, m =
    // 2 gives 308 / 5 = 61, which is 31 + 30.
    const unsigned dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // An era is 400 years of 146,097 days; 719,468 days lie between 0000-03-01 and 1970-01-01.
    return era * 146'097 + static_cast<int64_t>(dayOfEra) - 719'468;
}

void CivilFromDays(int64_t days, int64_t* year, unsigned* month, unsigned* day) {
    days += 719'468;
    const int64_t era = (days >= 0 ? days : days - 146'096) / 146'097;
    const auto dayOfEra = static_cast<unsigned>(days - era * 146'097);
    // Leap days are taken out before dividing by 365: day 1460, the 29 February that ends year 3,
    // gives (1460 - 1) / 365 = 3, where 1460 / 365 would give 4.
    const unsigned yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36'524 - dayOfEra / 146'096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const unsigned mp = (5 * dayOfYear + 2) / 153;
    *day = dayOfYear - (153 * mp + 2) / 5 + 1;
    *month = mp < 10 ? mp + 3 : mp - 9;
    *year = static_cast<int64_t>(yearOfEra) + era * 400 + (*month <= 2 ? 1 : 0);
}

// Days from 1601-01-01 to 1970-01-01.
constexpr int64_t kDaysFrom1601To1970 = 134'774;

}  // namespace

bool SystemTimeToFileTime(const SystemTime& time, FileTime* out) {
    if (time.year < 1601 || time.year > 30827 || time.month < 1 || time.month > 12)
        return false;
    // DaysInMonth indexes a table by the month, so this test relies on the month check above.
    if (time.day < 1 || time.day > DaysInMonth(time.year, time.month))
        return false;
    if (time.hour > 23 || time.minute > 59 || time.second > 59 || time.milliseconds > 999) {
        return false;
    }
    const int64_t days = DaysFromCivil(time.year, time.month, time.day) + kDaysFrom1601To1970;
    const int64_t seconds =
        days * kSecondsPerDay + time.hour * 3600 + time.minute * 60 + time.second;
    *out = static_cast<FileTime>(seconds) * kFileTimeTicksPerSecond +
           static_cast<FileTime>(time.milliseconds) * 10'000;
    return true;
}

bool FileTimeToSystemTime(FileTime time, SystemTime* out) {
    if (time > 0x7FFF'FFFF'FFFF'FFFFULL)
        return false;
    const auto totalSeconds = static_cast<int64_t>(time / kFileTimeTicksPerSecond);
    const int64_t days = totalSeconds / kSecondsPerDay;
    const int64_t secondOfDay = totalSeconds % kSecondsPerDay;
    int64_t year = 0;
    unsigned month = 0;
    unsigned day = 0;
    CivilFromDays(days - kDaysFrom1601To1970, &year, &month, &day);
    SystemTime result;
    result.year = static_cast<uint16_t>(year);
    result.month = static_cast<uint16_t>(month);
    result.day = static_cast<uint16_t>(day);
    result.dayOfWeek = static_cast<uint16_t>((days + 1) % 7);  // 1601-01-01 was a Monday
    result.hour = static_cast<uint16_t>(secondOfDay / 3600);
    result.minute = static_cast<uint16_t>(secondOfDay / 60 % 60);
    result.second = static_cast<uint16_t>(secondOfDay % 60);
    // Ticks below a millisecond are dropped, so converting back may give a slightly earlier time.
    result.milliseconds = static_cast<uint16_t>(time % kFileTimeTicksPerSecond / 10'000);
    *out = result;
    return true;
}

FileTime UnixTimeToFileTime(int64_t seconds, uint32_t nanoseconds) {
    const int64_t ticks =
        seconds * static_cast<int64_t>(kFileTimeTicksPerSecond) + nanoseconds / 100;
    return static_cast<FileTime>(static_cast<int64_t>(kUnixEpochAsFileTime) + ticks);
}

int64_t FileTimeToUnixTime(FileTime time) {
    // One tick before 1970 gives -((1 + 9,999,999) / 10,000,000) = -1; plain division would give
    // 0.
    const auto ticks = static_cast<int64_t>(time) - static_cast<int64_t>(kUnixEpochAsFileTime);
    const auto perSecond = static_cast<int64_t>(kFileTimeTicksPerSecond);
    // Floor division so that times before 1970 round down to the second that contains them.
    return ticks >= 0 ? ticks / perSecond : -((-ticks + perSecond - 1) / perSecond);
}

SystemTime LocalTimeOf(int64_t unixSeconds) {
    const auto seconds = static_cast<std::time_t>(unixSeconds);
    std::tm local{};
    ::localtime_r(&seconds, &local);
    SystemTime result;
    result.year = static_cast<uint16_t>(local.tm_year + 1900);
    result.month = static_cast<uint16_t>(local.tm_mon + 1);
    result.day = static_cast<uint16_t>(local.tm_mday);
    result.dayOfWeek = static_cast<uint16_t>(local.tm_wday);
    result.hour = static_cast<uint16_t>(local.tm_hour);
    result.minute = static_cast<uint16_t>(local.tm_min);
    // tm_sec can be 60 in a leap second, which SystemTimeToFileTime would reject.
    result.second = static_cast<uint16_t>(local.tm_sec < 60 ? local.tm_sec : 59);
    return result;
}

SystemTime LocalTimeNow() {
    // Seconds and milliseconds come from one clock reading; two readings could fall on either side
    // of a second's end.
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() %
        1000;
    SystemTime result = LocalTimeOf(static_cast<int64_t>(seconds));
    result.milliseconds = static_cast<uint16_t>(millis < 0 ? 0 : millis);
    return result;
}

uint64_t TickCountMs() {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

}  // namespace torvane
