/*
 * Adds one made-up record to a ResultStore and links it to its parent. Append must come before
 * Relate, which needs the record number read back after it.
 */
#include "store_fixture.h"

#include <gtest/gtest.h>

#include <optional>

namespace torvane::testing {

int32_t StoreFixture::Add(ResultStore& store, RelationKey parent, std::string_view name,
                          bool folder, uint32_t locator, bool contentOk, bool withName) {
    FoundFile record;
    record.isFolder = folder ? 1 : 0;
    record.locator = locator;
    record.contentOk = contentOk ? 1 : 0;
    record.size = folder ? 0 : 1000;
    record.SetName(name);
    EXPECT_EQ(store.Append(&record), 0);
    const auto number = static_cast<int32_t>(record.recordNumber);
    // Stays unset for files and for folders added without a name.
    std::optional<std::string_view> folderName;
    if (folder && withName)
        folderName = name;
    store.Relate(parent, number, locator, folderName);
    return number;
}

}  // namespace torvane::testing
