// Calendar times to FILETIME and back, with the field checks the FAT entry test relies on.
#include <gtest/gtest.h>

#include "platform/time.h"

namespace torvane {
namespace {

// Converts calendar fields to FileTime ticks and back, and checks which fields are refused. At
// builds a SystemTime from the fields that matter and leaves the day of the week alone, since the
// conversion to ticks does not need it. Both conversions return false on failure, so their output
// may be used only after checking the result.
SystemTime At(uint16_t y, uint16_t mo, uint16_t d, uint16_t h = 0, uint16_t mi = 0, uint16_t s = 0,
              uint16_t ms = 0) {
    SystemTime t;
    t.year = y, t.month = mo, t.day = d, t.hour = h, t.minute = mi, t.second = s,
    t.milliseconds = ms;
    return t;
}

TEST(Time, KnownDatesConvertToTheirFileTimes) {
    struct Case {
        SystemTime time;
        // Ticks are 100 nanoseconds long and start at 1601-01-01, so one second is 10,000,000
        // ticks.
        FileTime expected;
    };
    for (const Case& c : {
             Case{At(1601, 1, 1), 0},
             Case{At(1601, 1, 1, 0, 0, 1), 10'000'000},
             Case{At(1970, 1, 1), kUnixEpochAsFileTime},
             Case{At(1980, 1, 1), 119'600'064'000'000'000ULL},
             Case{At(2000, 2, 29, 23, 59, 59, 999), 125'963'423'999'990'000ULL},
             Case{At(2050, 1, 1), 141'690'816'000'000'000ULL},
         }) {
        // Starts at 1 so that the 0 expected for 1601-01-01 has to be written by the call.
        FileTime value = 1;
        ASSERT_TRUE(SystemTimeToFileTime(c.time, &value)) << c.time.year;
        EXPECT_EQ(value, c.expected) << c.time.year << "-" << c.time.month << "-" << c.time.day;
        SystemTime back;
        ASSERT_TRUE(FileTimeToSystemTime(value, &back));
        EXPECT_EQ(back.year, c.time.year);
        EXPECT_EQ(back.month, c.time.month);
        EXPECT_EQ(back.day, c.time.day);
        EXPECT_EQ(back.hour, c.time.hour);
        EXPECT_EQ(back.second, c.time.second);
        EXPECT_EQ(back.milliseconds, c.time.milliseconds);
    }
}

TEST(Time, OutOfRangeFieldsDoNotConvert) {
    // 1900 is divisible by 100 but not by 400, so it has no February 29, while 2000 in the test
    // above does.
    for (const SystemTime& bad :
         {At(1600, 12, 31), At(2001, 2, 29), At(1900, 2, 29), At(2024, 4, 31), At(2024, 13, 1),
          At(2024, 0, 1), At(2024, 1, 0), At(2024, 1, 1, 24), At(2024, 1, 1, 0, 60),
          At(2024, 1, 1, 0, 0, 60), At(2024, 1, 1, 0, 0, 0, 1000), At(30828, 1, 1)}) {
        FileTime value = 42;
        EXPECT_FALSE(SystemTimeToFileTime(bad, &value))
            << bad.year << "-" << bad.month << "-" << bad.day << " " << bad.hour << ":"
            << bad.minute << ":" << bad.second << "." << bad.milliseconds;
        // A failed conversion leaves the output as it was.
        EXPECT_EQ(value, 42u);
    }
    SystemTime out;
    // Values with the top bit set lie outside the range that converts.
    EXPECT_FALSE(FileTimeToSystemTime(0x8000'0000'0000'0000ULL, &out));
}

TEST(Time, DayOfWeekAndUnixTimes) {
    SystemTime t;
    ASSERT_TRUE(
        FileTimeToSystemTime(UnixTimeToFileTime(1'720'000'000), &t));  // 2024-07-03 09:46:40
    EXPECT_EQ(t.year, 2024);
    EXPECT_EQ(t.month, 7);
    EXPECT_EQ(t.day, 3);
    EXPECT_EQ(t.dayOfWeek, 3);  // Wednesday
    EXPECT_EQ(t.hour, 9);
    EXPECT_EQ(t.minute, 46);
    EXPECT_EQ(FileTimeToUnixTime(UnixTimeToFileTime(1'720'000'000, 999'999'999)), 1'720'000'000);
    // Half a second after -1 is -0.5, which must round down to -1; rounding towards zero would
    // give 0.
    EXPECT_EQ(FileTimeToUnixTime(UnixTimeToFileTime(-1, 500'000'000)), -1);
    EXPECT_EQ(FileTimeToUnixTime(0), -11'644'473'600);
}

TEST(Time, LocalTimeAndTicksAreSane) {
    const SystemTime now = LocalTimeNow();
    FileTime value = 0;
    EXPECT_TRUE(SystemTimeToFileTime(now, &value));
    EXPECT_GE(now.year, 2024);
    const uint64_t first = TickCountMs();
    // Two quick readings may fall into the same millisecond, so equal values are accepted.
    EXPECT_GE(TickCountMs(), first);
}

}  // namespace
}  // namespace torvane
