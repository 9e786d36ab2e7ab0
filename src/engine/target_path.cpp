#include "engine/target_path.h"

#include <algorithm>
#include <array>
#include <utility>

#include "engine/file_types.h"
#include "engine/recovery_target.h"
#include "platform/path.h"
#include "platform/text.h"

namespace torvane {

namespace {

// Longest file name the target file systems take, in bytes.
constexpr size_t kNameBytesLimit = 255;
// Longest extension (with its dot) kept when a name is cut.
constexpr size_t kKeptExtensionBytes = 15;

}  // namespace

std::string_view CategoryFolder(std::string_view name) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 5> kCategories = {{
        {PhotoTypeList, "photo"},
        {AudioTypeList, "audio"},
        {VideoTypeList, "video"},
        {OfficeTypeList, "document"},
        {ZipTypeList, "archive"},
    }};
    const std::string_view extension = ExtensionAfterLastDot(name);
    for (const auto& [list, folder] : kCategories) {
        if (ExtensionInList(extension, list))
            return folder;
    }
    return "others";
}

std::string TargetFileName(std::string_view foundName) {
    std::string name = SafeComponentName(foundName);
    // An NTFS stream is listed as "file:stream"; FAT, exFAT and NTFS targets and Windows tools
    // refuse a ":" in a file name.
    std::replace(name.begin(), name.end(), ':', kStreamSeparatorInTarget);
    if (name.size() <= kNameBytesLimit)
        return name;
    const size_t dot = name.rfind('.');
    const bool keepExtension =
        dot != std::string::npos && dot != 0 && name.size() - dot <= kKeptExtensionBytes;
    const std::string extension = keepExtension ? name.substr(dot) : std::string();
    const std::string_view base =
        std::string_view(name).substr(0, keepExtension ? dot : name.size());
    return std::string(TruncateUtf8(base, kNameBytesLimit - extension.size())) + extension;
}

ReservedTarget ReserveFreeName(TargetNamer& namer, const std::filesystem::path& wanted,
                               bool folder) {
    ReservedTarget reserved;
    for (;;) {
        reserved.path = namer.Next(wanted);
        if (reserved.path.empty()) {
            reserved.code = err::kFileExists;
            return reserved;
        }
        reserved.code = ReserveTarget(reserved.path, folder, &reserved.linkRefused);
        // The namer keeps a name it gave as taken, so a name taken meanwhile is not given again.
        if (reserved.code != err::kFileExists)
            return reserved;
    }
}

ReservedTarget ReserveRecoveryTarget(TargetNamer& namer,
                                     const std::filesystem::path& recoveryFolder,
                                     const FoundFile& file) {
    const std::string_view name = file.Name();
    const std::filesystem::path category = recoveryFolder / std::string(CategoryFolder(name));
    ReservedTarget reserved;
    reserved.code = CreateFolderTree(category, &reserved.linkRefused);
    if (reserved.code != err::kSuccess) {
        reserved.path = category / TargetFileName(name);
        return reserved;
    }
    return ReserveFreeName(namer, category / TargetFileName(name), file.isFolder != 0);
}

int RecoveryFolderSeparators(const std::filesystem::path& recoveryFolder) {
    return CountSeparators(recoveryFolder.string());
}

}  // namespace torvane
