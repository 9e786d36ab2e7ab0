#include "ui/text/size_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace torvane::ui {
namespace {

struct SizeCase {
    int64_t bytes;
    const char* text;
};

TEST(FormatSize, UsesBinaryUnitsWithTwoDecimalsAndBytesBelowOneKib) {
    const SizeCase cases[] = {
        {0, "0 Bytes"},
        {1023, "1023 Bytes"},
        {1024, "1.00 KB"},
        {1536, "1.50 KB"},
        {1048575, "1024.00 KB"},  // rounds up, but stays in the unit below
        {1073741823, "1024.00 MB"},
        {3221225472, "3.00 GB"},
        {1099511627776, "1.00 TB"},
        {-1, "-1 Bytes"},
        {-4294967296 + 5, "5 Bytes"},  // the low 32 bits of a negative count
        {INT64_MIN, "0 Bytes"},
    };
    for (const SizeCase& c : cases)
        EXPECT_EQ(FormatSize(c.bytes), c.text) << c.bytes;
}

TEST(FormatDuration, DropsSecondsFromOneHourUp) {
    const SizeCase cases[] = {
        {0, "0 Sec"},           {59, "59 Sec"},
        {60, "1 Min 0 Sec"},    {3599, "59 Min 59 Sec"},
        {3600, "1 Hour 0 Min"}, {7325, "2 Hour 2 Min"},
        {-5, "-5 Sec"},
    };
    for (const SizeCase& c : cases)
        EXPECT_EQ(FormatDuration(c.bytes), c.text) << c.bytes;
}

}  // namespace
}  // namespace torvane::ui
