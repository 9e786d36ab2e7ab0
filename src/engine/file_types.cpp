#include "engine/file_types.h"

#include <algorithm>

namespace torvane {

namespace {

char AsciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string JoinLists(std::initializer_list<std::string_view> lists) {
    std::string joined;
    for (const std::string_view list : lists) {
        if (!joined.empty())
            joined += '|';
        joined += list;
    }
    return joined;
}

}  // namespace

std::string_view AllTypeList() {
    static const std::string text =
        JoinLists({PhotoTypeList, AudioTypeList, OfficeTypeList, VideoTypeList, ZipTypeList});
    return text;
}

std::string_view AllCategoriesFilter() {
    static const std::string text =
        JoinLists({PhotoTypeList, AudioTypeList, VideoTypeList, OfficeTypeList, ZipTypeList});
    return text;
}

bool ExtensionInList(std::string_view extension, std::string_view list) {
    if (extension.empty())
        return false;
    const auto same = [](char a, char b) { return AsciiLower(a) == AsciiLower(b); };
    size_t start = 0;
    while (start <= list.size()) {
        const size_t bar = std::min(list.find('|', start), list.size());
        const std::string_view pattern = list.substr(start, bar - start);
        if (pattern.size() == extension.size() + 2 && pattern.starts_with("*.") &&
            std::equal(extension.begin(), extension.end(), pattern.begin() + 2, same))
            return true;
        start = bar + 1;
    }
    return false;
}

std::string_view ExtensionAfterLastDot(std::string_view name, bool* hasDot) {
    const size_t dot = name.rfind('.');
    if (hasDot != nullptr)
        *hasDot = dot != std::string_view::npos;
    if (dot == std::string_view::npos)
        return {};
    return name.substr(dot + 1);
}

}  // namespace torvane
