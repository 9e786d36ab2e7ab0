#include "platform/path.h"

#include "platform/text.h"

namespace torvane {

int CountSeparators(std::string_view path) {
    int count = 0;
    for (size_t i = 0; i + 1 < path.size(); ++i) {
        if (path[i] == '/' || path[i] == '\\')
            ++count;
    }
    return count;
}

std::string SafeComponentName(std::string_view name) {
    std::string safe;
    safe.reserve(name.size() + 1);
    for (const char c : name)
        safe.push_back(c == '/' || c == '\0' ? '_' : c);
    if (safe.empty() || safe == "." || safe == "..")
        safe.insert(safe.begin(), '_');
    return safe;
}

std::string LowerExtension(std::string_view name) {
    const size_t dot = name.rfind('.');
    if (dot == std::string_view::npos)
        return {};
    const std::string_view extension = name.substr(dot);
    if (extension.find_first_of("/\\") != std::string_view::npos)
        return {};
    return ToLowerAscii(extension);
}

bool IsWithinFolder(const std::filesystem::path& folder, const std::filesystem::path& candidate) {
    const std::filesystem::path base = folder.lexically_normal();
    const std::filesystem::path relative = candidate.lexically_normal().lexically_relative(base);
    if (relative.empty())
        return false;
    const auto first = relative.begin();
    return first == relative.end() || *first != "..";
}

}  // namespace torvane
