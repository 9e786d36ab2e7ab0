#include "results/type_selection.h"

#include <array>
#include <utility>

#include "engine/file_types.h"
#include "platform/text.h"

namespace torvane {

namespace {

// Extensions that share a node of the type tree with a more common spelling.
constexpr std::array<std::pair<std::string_view, std::string_view>, 9> kTypeAliases = {{
    {"jpeg", "jpg"},
    {"tiff", "tif"},
    {"scr", "pcx"},
    {"midi", "mid"},
    {"m4p", "m4a"},
    {"docx", "doc"},
    {"xlsx", "xls"},
    {"pptx", "ppt"},
    {"htm", "html"},
}};

template <typename Visit>
void ForEachPiece(std::string_view text, Visit visit) {
    // "a||b|" visits "a" and "b": the gap is skipped, and the last bar leaves an empty text that
    // ends the loop.
    while (!text.empty()) {
        const size_t bar = text.find('|');
        const std::string_view piece = text.substr(0, bar);
        if (!piece.empty())
            visit(piece);
        if (bar == std::string_view::npos)
            break;
        text.remove_prefix(bar + 1);
    }
}

}  // namespace

std::string TypeMapKey(std::string_view name) {
    const std::string_view extension = ExtensionAfterLastDot(name);
    if (extension.empty())
        return std::string(kUnknownExtension);
    std::string key = ToLowerAscii(extension);
    // "jpeg" becomes "jpg" here. One pass is enough because no canonical spelling is itself an
    // alias.
    for (const auto& [alias, canonical] : kTypeAliases) {
        if (key == alias)
            return std::string(canonical);
    }
    return key;
}

void BuildTypeMap(std::span<const FoundFile> results, TypeMap* map) {
    map->clear();
    // The map holds element addresses, so growing or reordering the list behind the span
    // invalidates it too.
    for (const FoundFile& record : results)
        (*map)[TypeMapKey(record.Name())].push_back(&record);
}

SelectedTypeMap& SelectedTypes() {
    static SelectedTypeMap selection;
    return selection;
}

void AddSelectedTypes(SelectedTypeMap& selection, std::string_view extensions,
                      TypeCheckBox checkBox) {
    ForEachPiece(extensions,
                 [&](std::string_view piece) { selection[std::string(piece)] = checkBox; });
}

void RemoveSelectedTypes(SelectedTypeMap& selection, std::string_view extensions) {
    ForEachPiece(extensions, [&](std::string_view piece) { selection.erase(std::string(piece)); });
}

std::string BuildTypeFilter(const SelectedTypeMap& selection) {
    if (selection.empty())
        return std::string(AllCategoriesFilter());
    std::string filter;
    for (const auto& [extension, checkBox] : selection) {
        // Keys "jpg" and "png" give "*.jpg|*.png"; only the first goes without a bar.
        filter += filter.empty() ? "*." : "|*.";
        filter += extension;
    }
    return filter;
}

}  // namespace torvane
