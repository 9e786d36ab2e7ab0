// Which media player the preview starts, from config.ini:
//     [Preview]
//     Player=mpv                 a program name looked up in PATH, or a path
//     PlayerArguments=--ao=null  further arguments, split as a command line (no shell runs)
// A missing or empty Player means mpv.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace torvane::ui {

struct PlayerSetting {
    std::string program;
    std::vector<std::string> arguments;
};

PlayerSetting ReadPlayerSetting(const std::filesystem::path& configFile);

}  // namespace torvane::ui
