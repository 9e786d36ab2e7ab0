// The crash report's name: local date and time without leading zeros, "&" between them, worked
// out without any library call so that a signal handler can do it.
#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include "app/crash_report.h"

namespace torvane::app {
namespace {

std::string NameFor(int64_t seconds) {
    char name[64];
    const size_t length = FormatCrashFileName(CrashTimeFromSeconds(seconds), name, sizeof(name));
    return std::string(name, length);
}

TEST(CrashReportName, HasNoLeadingZerosAndAnAmpersandBetweenDateAndTime) {
    struct Case {
        int64_t seconds;
        const char* name;
    };
    const Case cases[] = {
        {0, "1970-1-1&0-0-0.dmp"},
        {1425719103, "2015-3-7&9-5-3.dmp"},      // 09:05:03 on 7 March 2015
        {951782400, "2000-2-29&0-0-0.dmp"},      // leap day of a year divisible by 400
        {4107542399, "2100-2-28&23-59-59.dmp"},  // 2100 has no 29 February
        {4107542400, "2100-3-1&0-0-0.dmp"},
        {1767225599, "2025-12-31&23-59-59.dmp"},
        {-1, "1969-12-31&23-59-59.dmp"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NameFor(c.seconds), c.name) << c.seconds;
}

TEST(CrashReportName, AgreesWithTheCLibraryOverFourCenturies) {
    // One step a little over 3 days, so that every day of the month and time of day comes up.
    for (int64_t seconds = -2208988800; seconds < 10413792000; seconds += 266417) {
        const time_t value = static_cast<time_t>(seconds);
        struct tm expected {};
        ASSERT_NE(::gmtime_r(&value, &expected), nullptr);
        const CrashTime time = CrashTimeFromSeconds(seconds);
        ASSERT_EQ(time.year, expected.tm_year + 1900) << seconds;
        ASSERT_EQ(time.month, expected.tm_mon + 1) << seconds;
        ASSERT_EQ(time.day, expected.tm_mday) << seconds;
        ASSERT_EQ(time.hour, expected.tm_hour) << seconds;
        ASSERT_EQ(time.minute, expected.tm_min) << seconds;
        ASSERT_EQ(time.second, expected.tm_sec) << seconds;
    }
}

TEST(CrashReportName, TooSmallABufferGivesNoName) {
    char name[8] = "x";
    EXPECT_EQ(FormatCrashFileName(CrashTimeFromSeconds(1425719103), name, sizeof(name)), 0u);
    EXPECT_STREQ(name, "");
    EXPECT_EQ(FormatCrashFileName(CrashTimeFromSeconds(0), name, 0), 0u);
}

}  // namespace
}  // namespace torvane::app
