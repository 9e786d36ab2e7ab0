// References built while a store's type search streams past sort exactly as the copying search
// does, also for names that agree in their first 16, 32 or more bytes, in case only, or wholly.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "results/found_ref_builder.h"
#include "results/result_store.h"
#include "store_fixture.h"

namespace torvane {
namespace {

constexpr RelationKey kRoot = 5;

class FoundRefBuilderTest : public ::testing::Test, public testing::StoreFixture {};

TEST_F(FoundRefBuilderTest, RefsSortLikeTheCopyingSearch) {
    ResultStore store(registry);
    ASSERT_EQ(store.OpenStore("Fast_0_1"), 0);
    const std::string longStem(40, 'x');
    const std::vector<std::string> stems = {
        "a",
        "A",
        "b",
        "IMG_2019_07_03_1",  // exactly 16 bytes before the extension
        "img_2019_07_03_12",
        "IMG_2019_07_03_123",
        "holiday-photos-2019-summer-",
        "Holiday-Photos-2019-summer-B",
        "holiday-photos-2019-summer-b",
        longStem + "-first-part-" + longStem,
        longStem + "-first-part-" + longStem + "2",
        longStem + "-first-Part-" + longStem,
        std::string(250, 'q'),
        std::string(250, 'Q'),
        "\xc3\xa9t\xc3\xa9",
    };
    const char* extensions[] = {".jpg", ".JPG", ".doc", ".zip", ".mp3", ".weird", ""};
    std::mt19937 random(11);
    // Enough records for the store's radix sort to be used, many of them named alike.
    for (int i = 0; i < 1500; ++i) {
        const std::string name = stems[random() % stems.size()] +
                                 (random() % 3 == 0 ? std::to_string(random() % 10) : "") +
                                 extensions[random() % std::size(extensions)];
        Add(store, kRoot, name);
    }
    ASSERT_EQ(store.FlushStore(), 0);

    const std::string filter = "*.jpg|*.doc|*.zip|*.mp3|*.other";
    std::vector<FoundFile> copies;
    ASSERT_EQ(store.SelectByType(filter, &copies), 0);
    ASSERT_GT(copies.size(), 1000u);

    FoundRefBuilder builder;
    ASSERT_EQ(
        store.VisitByType(filter, [&](uint32_t number,
                                      const FoundFile& record) { builder.Add(0, number, record); }),
        0);
    FoundRefs refs;
    size_t reads = 0;
    const FoundRecordReader read = [&](std::span<const FoundRef> wanted,
                                       std::vector<FoundFile>* out) {
        ++reads;
        std::vector<uint32_t> numbers;
        for (const FoundRef& ref : wanted)
            numbers.push_back(ref.recordNumber);
        return store.ReadRecords(numbers, out);
    };
    ASSERT_EQ(builder.Finish(read, &refs), 0);
    EXPECT_GT(reads, 0u);  // the long names shared their first bytes
    ASSERT_EQ(refs.size(), copies.size());
    for (size_t i = 0; i < refs.size(); ++i) {
        EXPECT_EQ(refs[i].recordNumber, copies[i].recordNumber) << i << ": " << copies[i].Name();
    }
}

TEST_F(FoundRefBuilderTest, ReadFailureWhileSettlingNamesIsReturned) {
    ResultStore store(registry);
    ASSERT_EQ(store.OpenStore("Fast_0_1"), 0);
    for (const char* name : {"a-very-long-name-one.jpg", "a-very-long-name-two.jpg"})
        Add(store, kRoot, name);
    FoundRefBuilder builder;
    ASSERT_EQ(store.VisitByType("*.jpg",
                                [&](uint32_t number, const FoundFile& record) {
                                    builder.Add(0, number, record);
                                }),
              0);
    FoundRefs refs;
    const FoundRecordReader failing = [](std::span<const FoundRef>, std::vector<FoundFile>* out) {
        out->clear();
        return ErrorCode{30};
    };
    EXPECT_EQ(builder.Finish(failing, &refs), 30);
    EXPECT_EQ(refs.size(), 2u);
}

}  // namespace
}  // namespace torvane
