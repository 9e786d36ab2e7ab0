// Sorting for listings matches a plain stable sort by the listing order on mixed input.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "results/listing_order.h"

namespace torvane {
namespace {

// Fills lists with random records and sorts each twice, once with std::stable_sort and ListsBefore
// and once with SortForListing. Both must give the same sequence of records, including the order
// among records that compare equal.
TEST(ListingOrder, SortMatchesAStableSortByTheOrder) {
    // The fixed seed gives the same records on each run, so a failure can be repeated.
    std::mt19937 random(7);
    // Short names, names that differ only in case, and long names sharing their first 16 bytes.
    const char* stems[] = {"a",
                           "B",
                           "b",
                           "_",
                           "Zeta",
                           "zeta",
                           "ab",
                           "AB",
                           "a.b",
                           "~",
                           "\xc3\xa9",
                           "Holiday-Photos-2019-",
                           "holiday-photos-2019",
                           "HOLIDAY-PHOTOS-2019-b",
                           "Holiday-Photos-201"};
    for (const size_t count : {size_t{0}, size_t{1}, size_t{2}, size_t{37}, size_t{5000}}) {
        std::vector<FoundFile> records(count);
        for (size_t i = 0; i < count; ++i) {
            records[i].isFolder = random() % 3 == 0 ? 1 : 0;
            // Numbers follow the original order and are unique, so they show whether equal records
            // kept their places.
            records[i].recordNumber = static_cast<uint32_t>(i + 1);
            records[i].SetName(std::string(stems[random() % std::size(stems)]) +
                               std::to_string(random() % 50));
        }
        // Copied before sorting, so both sorts start from the same order.
        std::vector<FoundFile> expected = records;
        std::stable_sort(expected.begin(), expected.end(), ListsBefore);
        SortForListing(&records);
        ASSERT_EQ(records.size(), expected.size());
        for (size_t i = 0; i < count; ++i) {
            // Comparing the numbers is enough, since each one stands for exactly one record.
            ASSERT_EQ(records[i].recordNumber, expected[i].recordNumber) << count << " at " << i;
        }
    }
}

}  // namespace
}  // namespace torvane
