#include "ui/text/language_files.h"

#include <system_error>

#include "platform/folders.h"

namespace torvane::ui {

LanguageFiles PrepareLanguageFiles(const std::filesystem::path& shippedFolder,
                                   const std::filesystem::path& userConfigFolder) {
    const std::filesystem::path shippedConfig = shippedFolder / "config.ini";
    const std::filesystem::path userConfig = userConfigFolder / "config.ini";
    LanguageFiles files{userConfig, shippedFolder / "Languages"};
    std::error_code ec;
    if (std::filesystem::exists(userConfig, ec) || !std::filesystem::exists(shippedConfig, ec))
        return files;
    std::filesystem::create_directories(userConfigFolder, ec);
    if (!ec)
        std::filesystem::copy_file(shippedConfig, userConfig, ec);
    if (ec) {
        // A half-made copy would be read on the next start.
        std::filesystem::remove(userConfig, ec);
        files.configFile = shippedConfig;
    }
    return files;
}

LanguageFiles DefaultLanguageFiles() {
    const std::filesystem::path shippedConfig = FindShippedFile("config.ini");
    const std::filesystem::path shippedFolder =
        shippedConfig.empty() ? ShippedFileCandidates("").front() : shippedConfig.parent_path();
    return PrepareLanguageFiles(shippedFolder, ConfigFolder());
}

}  // namespace torvane::ui
