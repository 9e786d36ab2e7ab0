#include "ui/text/text_format.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace torvane::ui {
namespace {

TEST(FormatText, FillsTheDirectivesInOrder) {
    EXPECT_EQ(FormatText("%s %d%%", {std::string("Current progress:"), int64_t{42}}),
              "Current progress: 42%");
    EXPECT_EQ(FormatText("%s %I64u / %I64u",
                         {std::string("Sector"), uint64_t{18446744073709551615u}, uint64_t{0}}),
              "Sector 18446744073709551615 / 0");
    EXPECT_EQ(FormatText("Drive %c:", {'E'}), "Drive E:");
    EXPECT_EQ(FormatText("%d of %u", {int64_t{-3}, int64_t{7}}), "-3 of 7");
    EXPECT_EQ(FormatText("%d", {uint64_t{9}}), "9");
    EXPECT_EQ(FormatText("no directive", {std::string("unused")}), "no directive");
    EXPECT_EQ(FormatText("", {}), "");
    const std::vector<FormatArg> counts = {int64_t{3}, int64_t{10}, int64_t{2}, int64_t{1}};
    EXPECT_EQ(FormatText("%d of %d: %d ok, %d failed", counts), "3 of 10: 2 ok, 1 failed");
}

struct HostileCase {
    const char* format;
    const char* expected;
};

// Language texts are outside input; each of these once meant reading a missing vararg or
// writing through one.
TEST(FormatText, LeavesHostileOrMismatchedDirectivesAsText) {
    const HostileCase oneText[] = {
        {"%n", "%n"},
        {"%s%s%s%s", "x%s%s%s"},
        {"%I64u", "%I64u"},       // a text given where a number is wanted
        {"%I64u %s", "%I64u x"},  // the argument waits for the directive it fits
        {"100%", "100%"},         // a lone % at the end
        {"% s", "% s"},           // a lone % inside
        {"%%s", "%s"},
        {"%5s %-s %ls %S %p %x", "%5s %-s %ls %S %p %x"},
        {"%I64", "%I64"},
        {"%I64d", "%I64d"},
        {"%d%c", "%d%c"},
    };
    for (const HostileCase& c : oneText)
        EXPECT_EQ(FormatText(c.format, {std::string("x")}), c.expected) << c.format;

    EXPECT_EQ(FormatText("%u", {int64_t{-1}}), "%u");  // no negative number as unsigned
    EXPECT_EQ(FormatText("%s", {}), "%s");
    EXPECT_EQ(FormatText("%c%c", {'a'}), "a%c");
    EXPECT_EQ(FormatText(std::string_view("a\0%s", 4), {std::string("b")}), std::string("a\0b", 3));
}

}  // namespace
}  // namespace torvane::ui
