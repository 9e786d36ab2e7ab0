// What the workflow tests share: a scan-log root of their own, a session opened on it and the
// found files reduced to what identifies them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "engine/found_file.h"
#include "support/temp_dir.h"
#include "workflow/scan_session.h"

namespace torvane::testing {

// Every category and the other files.
std::string EveryTypeFilter();

// A found file as a front end shows it: engine, name, size and where it lies.
using FoundKey = std::tuple<uint32_t, std::string, uint64_t, uint64_t>;
// Sorted.
std::vector<FoundKey> KeysOf(const std::vector<FoundFile>& files);

// The numbered log folders below a scan-log root, sorted.
std::vector<std::string> LogFolders(const std::filesystem::path& root);

struct SessionRig {
    TempDir temp;
    std::filesystem::path root() const { return temp / "ScanLog"; }
    workflow::SessionOptions Options(const std::filesystem::path& source, bool deep = false) const;
};

}  // namespace torvane::testing
