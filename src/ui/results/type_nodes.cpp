#include "ui/results/type_nodes.h"

#include "ui/results/file_type_catalogue.h"
#include "ui/text/text_format.h"

#include <algorithm>
#include <map>
#include <unordered_map>

namespace torvane::ui {

namespace {

const FileTypeOption& OptionFor(const std::string& key, const SelectedTypeMap& selection) {
    const auto found = selection.find(key);
    if (found != selection.end()) {
        if (const FileTypeOption* option = OptionOfHandle(found->second))
            return *option;
    }
    return OtherFileOption();
}

std::string UpperAscii(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

}  // namespace

std::vector<TypeNode> GroupIntoTypeNodes(const workflow::FoundFileList& results,
                                         const SelectedTypeMap& selection) {
    // Keys come from a few shared group texts, so the text's address finds the node at once.
    std::unordered_map<const std::string*, std::vector<uint32_t>*> byText;
    std::map<std::string, std::vector<uint32_t>> byKey;
    for (size_t i = 0; i < results.size(); ++i) {
        const std::string& key = results.Type(i);
        auto [known, added] = byText.try_emplace(&key, nullptr);
        if (added)
            known->second = &byKey[key];
        known->second->push_back(static_cast<uint32_t>(i));
    }
    std::vector<TypeNode> nodes;
    nodes.reserve(byKey.size());
    for (auto& [key, files] : byKey) {
        const FileTypeOption& option = OptionFor(key, selection);
        nodes.push_back({option.group, &option, key, std::move(files)});
    }
    std::stable_sort(nodes.begin(), nodes.end(), [](const TypeNode& a, const TypeNode& b) {
        const bool aUnknown = a.key == kUnknownExtension && a.category == kOtherGroup;
        const bool bUnknown = b.key == kUnknownExtension && b.category == kOtherGroup;
        if (a.category != b.category)
            return a.category < b.category;
        return !aUnknown && bUnknown;
    });
    return nodes;
}

std::string TypeNodeLabel(const TypeNode& node) {
    const auto count = static_cast<int64_t>(node.files.size());
    if (node.option == nullptr || node.option == &OtherFileOption())
        return FormatText("%s Files (%d)", {UpperAscii(node.key), count});
    return FormatText("%s (%d)", {std::string(OptionCaption(*node.option)), count});
}

}  // namespace torvane::ui
