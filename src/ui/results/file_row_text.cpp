#include "ui/results/file_row_text.h"

#include "results/result_display.h"

namespace torvane::ui {

std::string SingleLineName(std::string_view name) {
    std::string line(name);
    for (char& c : line) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = '?';
    }
    return line;
}

std::string TypeColumnText(const FoundFile& file) {
    if (file.isFolder != 0)
        return "folder";
    const std::string_view name = file.Name();
    const size_t dot = name.rfind('.');
    if (dot == std::string_view::npos)
        return "file";
    return std::string(name.substr(dot + 1));
}

std::string TimeColumnText(uint64_t fileTime) {
    if (fileTime == 0)
        return std::string(kNoTimeText);
    return FormatFileTime(fileTime);
}

std::string PathColumnText(bool known, std::string_view folderPath) {
    if (!known)
        return std::string(kNoPathText);
    std::string text = "/";
    text += folderPath;
    return text;
}

std::string FolderPathText(IFileRecoveryParse* engine, const FoundFile& file) {
    std::string folder;
    const bool known = engine != nullptr && file.engineKind != engine_kind::kSignature &&
                       engine->GetFolderPath(&file, &folder) == err::kSuccess;
    return PathColumnText(known, folder);
}

}  // namespace torvane::ui
