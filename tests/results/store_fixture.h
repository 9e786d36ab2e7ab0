// A scan-log registry over a temporary root and helpers to fill a result store.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "engine/found_file.h"
#include "results/result_store.h"
#include "results/scan_log_registry.h"
#include "support/temp_dir.h"

namespace torvane::testing {

// Registry and store over a fresh root; the store's log is opened in log folder 1.
class StoreFixture {
  public:
    StoreFixture() : registry(temp / "ScanLog") { EXPECT_EQ(registry.StartNewLogFolder(), 0); }

    // Appends a record and relates it under `parent`; folders are related with their name unless
    // `withName` is false. Returns its record number.
    int32_t Add(ResultStore& store, RelationKey parent, std::string_view name, bool folder = false,
                uint32_t locator = 0, bool contentOk = true, bool withName = true);

    TempDir temp;
    ScanLogRegistry registry;
};

}  // namespace torvane::testing
