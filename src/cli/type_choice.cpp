#include "cli/type_choice.h"

#include <array>
#include <utility>

#include "engine/file_types.h"
#include "platform/text.h"
#include "results/type_selection.h"

namespace torvane::cli {
namespace {

// The piece that turns on the type search's "other files" switch.
std::string OtherPattern() {
    return "*." + std::string(kOtherTypesKey);
}

std::string_view CategoryList(std::string_view name) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 5> kLists = {{
        {"photo", PhotoTypeList},
        {"audio", AudioTypeList},
        {"video", VideoTypeList},
        {"document", OfficeTypeList},
        {"archive", ZipTypeList},
    }};
    for (const auto& [category, list] : kLists) {
        if (category == name)
            return list;
    }
    // An empty view means an unknown name; FilterForTypes relies on this to report the error.
    return {};
}

void AppendPiece(std::string* filter, std::string_view piece) {
    if (!filter->empty())
        *filter += '|';
    *filter += piece;
}

bool IsExtensionCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-';
}

}  // namespace

bool FilterForTypes(std::string_view types, std::string* filter, std::string* error) {
    filter->clear();
    size_t start = 0;
    // `<=` lets an empty piece at the end be seen: for "photo," start becomes 6, equal to the
    // size, and the empty name is rejected. Empty input fails the same way, while "photo" ends the
    // loop with start 6 past size 5.
    while (start <= types.size()) {
        size_t end = types.find(',', start);
        if (end == std::string_view::npos)
            end = types.size();
        const std::string_view name = types.substr(start, end - start);
        // Names are compared exactly, so "Photo" is unknown.
        if (name == "other" || name == "others") {
            AppendPiece(filter, OtherPattern());
        } else if (const std::string_view list = CategoryList(name); !list.empty()) {
            AppendPiece(filter, list);
        } else {
            *error = "unknown file type '" + std::string(name) +
                     "' for --types; accepted: " + std::string(kTypeNames);
            return false;
        }
        start = end + 1;
    }
    return true;
}

bool FilterFromPatterns(std::string_view patterns, std::string* filter, std::string* error) {
    filter->clear();
    size_t start = 0;
    while (start <= patterns.size()) {
        size_t end = patterns.find('|', start);
        if (end == std::string_view::npos)
            end = patterns.size();
        const std::string_view piece = patterns.substr(start, end - start);
        // The size test demands at least one character after "*.", and the loop below starts
        // behind that prefix. A second dot fails, so "*.tar.gz" is refused.
        bool valid = piece.size() > 2 && piece.substr(0, 2) == "*.";
        for (size_t i = 2; valid && i < piece.size(); ++i)
            valid = IsExtensionCharacter(piece[i]);
        if (!valid) {
            *error = "bad --filter piece '" + std::string(piece) +
                     "': write patterns of the form *.ext joined by |, e.g. '*.jpg|*.png'";
            return false;
        }
        AppendPiece(filter, ToLowerAscii(piece));
        start = end + 1;
    }
    return true;
}

std::string DefaultFilter() {
    std::string filter(AllCategoriesFilter());
    AppendPiece(&filter, OtherPattern());
    return filter;
}

}  // namespace torvane::cli
