// Paths of the committed document samples and small helpers to craft hostile archives.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace torvane::preview::testing {

std::filesystem::path CommittedSample(std::string_view name);

// One member of a zip written by WriteZip: `write` is called with a sink until it returns
// false, so a member can be far bigger than memory.
struct ZipMember {
    std::string name;
    std::function<bool(const std::function<void(std::string_view)>&)> write;
};
ZipMember TextMember(std::string name, std::string text);
// Writes a deflated zip of the members.
void WriteZip(const std::filesystem::path& path, const std::vector<ZipMember>& members);

std::string ReadAll(const std::filesystem::path& path);
void WriteAll(const std::filesystem::path& path, std::string_view bytes);

}  // namespace torvane::preview::testing
