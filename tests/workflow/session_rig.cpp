#include "workflow/session_rig.h"

#include <algorithm>
#include <cctype>

#include "engine/file_types.h"
#include "results/type_selection.h"

namespace torvane::testing {

std::string EveryTypeFilter() {
    return std::string(AllCategoriesFilter()) + "|*." + std::string(kOtherTypesKey);
}

std::vector<FoundKey> KeysOf(const std::vector<FoundFile>& files) {
    std::vector<FoundKey> keys;
    for (const FoundFile& file : files)
        keys.emplace_back(file.engineKind, std::string(file.Name()), file.size, file.entrySector);
    std::sort(keys.begin(), keys.end());
    return keys;
}

std::vector<std::string> LogFolders(const std::filesystem::path& root) {
    std::vector<std::string> folders;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(root, ec)) {
        const std::string name = entry.path().filename().string();
        if (entry.is_directory() && std::all_of(name.begin(), name.end(), [](char c) {
                return std::isdigit(static_cast<unsigned char>(c)) != 0;
            }))
            folders.push_back(name);
    }
    std::sort(folders.begin(), folders.end());
    return folders;
}

workflow::SessionOptions SessionRig::Options(const std::filesystem::path& source, bool deep) const {
    workflow::SessionOptions options;
    options.source = source.string();
    options.deep = deep;
    options.scanLogRoot = root();
    return options;
}

}  // namespace torvane::testing
