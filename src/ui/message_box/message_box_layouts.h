#pragma once

#include <array>

namespace torvane::ui {

// The five message-box layouts, indexed by kind, with the key of their title in "Messages".
// The title keys do not follow the kind numbers: Warning takes MSG0405, Question MSG0404.
struct MessageBoxLayout {
    const char* layout;
    const char* titleKey;
    bool twoButtons;
    // A language section applied after "MessageBox", or nullptr: questions answer Yes or No.
    const char* ownSection;
};

inline constexpr std::array<MessageBoxLayout, 5> kMessageBoxLayouts = {{
    {"MessageBox_Error", "MSG0401", false, nullptr},
    {"MessageBox_Confirm", "MSG0402", true, nullptr},
    {"MessageBox_Information", "MSG0403", false, nullptr},
    {"MessageBox_Warning", "MSG0405", false, nullptr},
    {"MessageBox_Question", "MSG0404", true, "MessageBoxQuestion"},
}};

// The controls a message box looks up; every layout holds kMessageBoxControls, two-button
// layouts also kCancelButton.
inline constexpr const char* kTitleLabel = "title";
inline constexpr const char* kCloseButton = "closebtn";
inline constexpr const char* kPicture = "icon";
inline constexpr const char* kMessageLabel = "message";
inline constexpr const char* kOkButton = "okbtn";
inline constexpr const char* kCancelButton = "cancelbtn";
inline constexpr std::array<const char*, 5> kMessageBoxControls = {
    kTitleLabel, kCloseButton, kPicture, kMessageLabel, kOkButton};

}  // namespace torvane::ui
