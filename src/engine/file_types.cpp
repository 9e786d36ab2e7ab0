#include "engine/file_types.h"

#include "platform/text.h"

namespace torvane {

namespace {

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
    return list.find(ToLowerAscii(extension)) != std::string_view::npos;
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
