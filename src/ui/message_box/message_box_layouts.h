#pragma once

#include <array>

namespace torvane::ui {

// The five message-box layouts, indexed by kind, with the key of their title in "Messages".
// The title keys do not follow the kind numbers: Warning takes MSG0405, Question MSG0404.
struct MessageBoxLayout {
    const char* layout;
    const char* titleKey;
    bool twoButtons;
};

inline constexpr std::array<MessageBoxLayout, 5> kMessageBoxLayouts = {{
    {"MessageBox_Error", "MSG0401", false},
    {"MessageBox_Confirm", "MSG0402", true},
    {"MessageBox_Information", "MSG0403", false},
    {"MessageBox_Warning", "MSG0405", false},
    {"MessageBox_Question", "MSG0404", true},
}};

// The controls a message box looks up in every layout; two-button layouts add "cancelbtn".
inline constexpr std::array<const char*, 5> kMessageBoxControls = {"title", "closebtn", "icon",
                                                                   "message", "okbtn"};

}  // namespace torvane::ui
