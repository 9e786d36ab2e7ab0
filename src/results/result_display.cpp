#include "results/result_display.h"

#include <array>
#include <cstdio>

#include "engine/file_types.h"
#include "platform/text.h"
#include "platform/time.h"

namespace torvane {

namespace {

struct IconRule {
    std::string_view list;
    std::string_view icon;
};

// Checked in this order: an extension in several lists takes the first.
constexpr std::array<IconRule, 5> kCategoryIcons = {{
    {PhotoTypeList, "image"},
    {AudioTypeList, "music"},
    {OfficeTypeList, "doc"},
    {VideoTypeList, "video"},
    {ZipTypeList, "zip"},
}};

}  // namespace

std::string FileIconFor(std::string_view extension, bool contentOk) {
    const std::string lower = ToLowerAscii(extension);
    if (lower == "folder")
        return "FileIcon/folder.png";
    std::string_view icon = "default";
    if (lower == "exe") {
        icon = "exe";
    } else {
        for (const IconRule& rule : kCategoryIcons) {
            if (ExtensionInList(lower, rule.list)) {
                icon = rule.icon;
                break;
            }
        }
    }
    std::string path = "FileIcon/";
    path += icon;
    path += contentOk ? ".png" : "_error.png";
    return path;
}

std::string FormatFileTime(uint64_t fileTime) {
    SystemTime time;
    if (!FileTimeToSystemTime(fileTime, &time))
        return {};
    std::array<char, 64> text{};
    std::snprintf(text.data(), text.size(), "%d-%d-%d %02d:%02d:%02d", time.year, time.month,
                  time.day, time.hour, time.minute, time.second);
    return text.data();
}

}  // namespace torvane
