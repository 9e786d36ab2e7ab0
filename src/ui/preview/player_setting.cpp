#include "ui/preview/player_setting.h"

#include "preview/media_player.h"
#include "ui/text/ini_file.h"

#include <QProcess>
#include <QString>

namespace torvane::ui {

PlayerSetting ReadPlayerSetting(const std::filesystem::path& configFile) {
    PlayerSetting setting{preview::kDefaultPlayer, {}};
    IniFile ini;
    if (IniFile::Load(configFile, &ini) != err::kSuccess) {
        return setting;
    }
    if (const auto program = ini.Value("Preview", "Player"); program && !program->empty()) {
        setting.program = *program;
    }
    if (const auto arguments = ini.Value("Preview", "PlayerArguments")) {
        for (const QString& argument : QProcess::splitCommand(QString::fromStdString(*arguments))) {
            setting.arguments.push_back(argument.toStdString());
        }
    }
    return setting;
}

}  // namespace torvane::ui
