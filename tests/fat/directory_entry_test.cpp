#include "disk/fat_directory_entry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "disk/fat_time.h"
#include "fat_entry_builder.h"
#include "platform/time.h"

namespace torvane {
namespace {

using testing::FatDate;
using testing::FatEntryBuilder;
using testing::FatTime;
using testing::JoinEntries;

// The builder's defaults describe a live archive file named "README  TXT" with valid dates. The
// first row of the table checks that it passes unchanged.
FatEntryBuilder Entry() {
    return FatEntryBuilder();
}
// Names are the 11 stored bytes, padded with spaces and without a dot. The size is 0 because a
// live folder with a size is refused.
FatEntryBuilder Folder(std::string_view name) {
    return Entry().Name(name).Attributes(0x10).Size(0);
}
// A label must have neither size nor cluster, so both are cleared here. Its lower-case letters
// would be refused in a file or folder name.
FatEntryBuilder Label() {
    return Entry().Name("Torvane 12 ").Attributes(0x08).Size(0).Cluster(0, 0);
}

struct EntryCase {
    std::string what;
    // Followers matter to a dot entry, which is plausible only with a matching dot-dot entry
    // behind it.
    std::vector<uint8_t> entries;  // the tested entry first, then what follows it
    bool plausible;
};

// Attribute rows combine bits: 0x28 is archive 0x20 with label 0x08, and 0x11 is folder 0x10 with
// read-only 0x01. The first byte of a long-name part is its number, plus 0x40 on the last part:
// 0x41 is part 1, 0x52 is part 18 and 0x53 is part 19, one too many. 0xE5 there marks a deleted
// part.
std::vector<EntryCase> EntryCases() {
    // FAT stores seconds in steps of two, so the raw time 30 means second 60 and is refused. The
    // 10-ms count adds up to 1.99 seconds: 58 with 199 gives second 59, still valid. The limits
    // are inclusive, and 2050-01-01 00:00:02, one step later, already fails. Deleted files and
    // live folders may lack dates, while live files and labels may not.
    return {
        {"live archive file", JoinEntries({Entry()}), true},
        {"dot entry followed by its dot-dot entry",
         JoinEntries({Folder(".          "), Folder("..         ")}), true},
        {"dot entry followed by something else", JoinEntries({Folder(".          "), Entry()}),
         false},
        {"dot entry at the end of the buffer", JoinEntries({Folder(".          ")}), false},
        {"dot pair with a sized dot-dot",
         JoinEntries({Folder(".          "), Folder("..         ").Size(1)}), false},
        // Size rules and attribute bits.
        {"empty file without clusters", JoinEntries({Entry().Size(0).Cluster(0, 0)}), true},
        {"empty file with a low cluster", JoinEntries({Entry().Size(0).Cluster(0, 5)}), false},
        {"empty file with a high cluster", JoinEntries({Entry().Size(0).Cluster(1, 0)}), false},
        {"volume label (lower case allowed)", JoinEntries({Label()}), true},
        {"volume label with a size", JoinEntries({Label().Size(1)}), false},
        {"volume label with a cluster", JoinEntries({Label().Cluster(0, 2)}), false},
        {"file with the label bit", JoinEntries({Entry().Attributes(0x28)}), false},
        {"read-only folder", JoinEntries({Folder("DOCS       ").Attributes(0x11)}), false},
        {"read-only archive file", JoinEntries({Entry().Attributes(0x21)}), true},
        {"attribute bit 0x40", JoinEntries({Entry().Attributes(0x60)}), false},
        {"attribute bit 0x80", JoinEntries({Entry().Attributes(0xA0)}), false},
        {"no archive bit", JoinEntries({Entry().Attributes(0x00)}), false},
        {"read-only only", JoinEntries({Entry().Attributes(0x01)}), false},
        {"live folder with a size", JoinEntries({Folder("DOCS       ").Size(512)}), false},
        {"deleted folder with a size", JoinEntries({Folder("DOCS       ").Size(512).Deleted()}),
         true},
        // Long-name parts.
        {"last long-name part", JoinEntries({Entry().LongName(0x41, 0x12)}), true},
        {"long-name part 18", JoinEntries({Entry().LongName(0x52, 0x12)}), true},
        {"long-name part 19", JoinEntries({Entry().LongName(0x53, 0x12)}), false},
        {"deleted long-name part", JoinEntries({Entry().LongName(0xE5, 0x12)}), true},
        {"long-name part with a low cluster",
         JoinEntries({Entry().LongName(0x01, 0x12).Byte(0x1A, 1)}), false},
        // Times of live files, which must lie in 1990..2050.
        {"created at the earliest plausible time",
         JoinEntries({Entry().Created(FatDate(1990, 1, 1), 0)}), true},
        {"created in 1989",
         JoinEntries({Entry().Created(FatDate(1989, 12, 31), FatTime(23, 59, 58))}), false},
        {"modified at the latest plausible time",
         JoinEntries({Entry().Modified(FatDate(2050, 1, 1), 0)}), true},
        {"modified just after the latest plausible time",
         JoinEntries({Entry().Modified(FatDate(2050, 1, 1), FatTime(0, 0, 2))}), false},
        {"no creation date", JoinEntries({Entry().Created(0, 0)}), false},
        {"no last-access date", JoinEntries({Entry().AccessDate(0)}), false},
        {"February 30", JoinEntries({Entry().Modified(FatDate(2023, 2, 30), 0)}), false},
        {"hour 24", JoinEntries({Entry().Modified(FatDate(2023, 2, 3), FatTime(24, 0, 0))}), false},
        {"second 60", JoinEntries({Entry().Modified(FatDate(2023, 2, 3), 30)}), false},
        {"10-ms count pushes second 58 to 59",
         JoinEntries({Entry().Created(FatDate(2023, 2, 3), FatTime(1, 2, 58), 199)}), true},
        {"deleted file without dates",
         JoinEntries({Entry().Deleted().Created(0, 0).AccessDate(0).Modified(0, 0)}), true},
        {"live folder without dates",
         JoinEntries({Folder("DOCS       ").Created(0, 0).AccessDate(0).Modified(0, 0)}), true},
        {"live label without dates",
         JoinEntries({Label().Created(0, 0).AccessDate(0).Modified(0, 0)}), false},
        // Name bytes.
        {"lower-case letter in the name", JoinEntries({Entry().Name("ReADME  TXT")}), false},
        {"lower-case letter in the extension", JoinEntries({Entry().Name("README  TXt")}), false},
        {"question mark", JoinEntries({Entry().Name("READ?E  TXT")}), false},
        {"dot in the name", JoinEntries({Entry().Name("READ.E  TXT")}), false},
        {"control byte", JoinEntries({Entry().Byte(3, 0x1F)}), false},
        {"first byte 0x05 (escaped 0xE5)", JoinEntries({Entry().Byte(0, 0x05)}), false},
        {"byte 0x80 and above", JoinEntries({Entry().Byte(2, 0x81).Byte(3, 0xFE)}), true},
        {"deleted file", JoinEntries({Entry().Deleted()}), true},
        {"lower-case folder name", JoinEntries({Folder("docs       ")}), false},
    };
}

TEST(FatEntryTest, EachStepOfThePlausibilityTest) {
    for (const auto& c : EntryCases()) {
        // The whole buffer is passed with index 0, so the test can look at the following entry
        // where a case supplies one.
        EXPECT_EQ(IsPlausibleFatEntry(c.entries, 0), c.plausible) << c.what;
    }
}

TEST(FatEntryTest, IndexPastTheBufferIsNotAnEntry) {
    const auto entries = JoinEntries({Entry()});
    // The buffer holds one 32-byte entry, so index 1 starts exactly at its end. One byte less, as
    // in the next check, and even index 0 is incomplete.
    EXPECT_FALSE(IsPlausibleFatEntry(entries, 1));
    EXPECT_FALSE(IsPlausibleFatEntry(std::span(entries).first(31), 0));
    EXPECT_FALSE(IsFatDotPair(entries, 0));
}

TEST(FatEntryTest, FieldsReadAsStored) {
    const auto bytes = JoinEntries({Entry().Cluster(0x0012, 0x3456).Size(0x01020304)});
    const FatEntry entry(bytes, 0);
    // The cluster number is stored as two 16-bit halves, the high one given first here: 0x0012 and
    // 0x3456 join to 0x00123456.
    EXPECT_EQ(entry.FirstCluster(), 0x00123456u);
    EXPECT_EQ(entry.Size(), 0x01020304u);
    EXPECT_EQ(std::string(entry.ShortName().begin(), entry.ShortName().end()), "README  TXT");
    // An entry object may be made for an index past the buffer. It reports that it does not exist
    // and its size reads as 0.
    EXPECT_FALSE(FatEntry(bytes, 1).Exists());
    EXPECT_EQ(FatEntry(bytes, 1).Size(), 0u);
}

TEST(FatTimeTest, ConvertsFieldsWithoutTimeZone) {
    FileTime time = 0;
    // Second 58 is even and so survives the two-second steps. The fields must come back exactly as
    // given, which a time zone shift would prevent.
    ASSERT_TRUE(FatDateTimeToFileTime(FatDate(2023, 6, 15), FatTime(10, 31, 58), 0, &time));
    SystemTime calendar;
    ASSERT_TRUE(FileTimeToSystemTime(time, &calendar));
    EXPECT_EQ(calendar.year, 2023);
    EXPECT_EQ(calendar.month, 6);
    EXPECT_EQ(calendar.day, 15);
    EXPECT_EQ(calendar.hour, 10);
    EXPECT_EQ(calendar.minute, 31);
    EXPECT_EQ(calendar.second, 58);

    FileTime withTenMs = 0;
    // 101 hundredths add one whole second and the odd hundredth is dropped. Exactly 100, tried
    // next, adds nothing.
    ASSERT_TRUE(FatDateTimeToFileTime(FatDate(2023, 6, 15), FatTime(10, 31, 58), 101, &withTenMs));
    EXPECT_EQ(withTenMs, time + kFileTimeTicksPerSecond);
    FileTime same = 0;
    ASSERT_TRUE(FatDateTimeToFileTime(FatDate(2023, 6, 15), FatTime(10, 31, 58), 100, &same));
    EXPECT_EQ(same, time);

    // A zero date has month 0 and day 0 and cannot be converted. The output must then keep its old
    // value.
    FileTime untouched = 42;
    EXPECT_FALSE(FatDateTimeToFileTime(0, 0, 0, &untouched));
    EXPECT_EQ(untouched, 42u);
}

TEST(FatLongNameChecksumTest, KnownValue) {
    const std::string name = "README  TXT";
    // The sum is rotated right by one bit before the next byte is added, keeping 8 bits: 'R' gives
    // 0x52, then 0x29 + 'E' (0x45) gives 0x6E, and so on through all 11 padded bytes to 0x73.
    EXPECT_EQ(FatLongNameChecksum(std::span(reinterpret_cast<const uint8_t*>(name.data()), 11)),
              0x73);
}

}  // namespace
}  // namespace torvane
