// The names the main window looks up in its layouts, in one place, so that a test can check that
// every one of them exists in the layout that should hold it.
#pragma once

#include <array>

namespace torvane::ui {

// The pages of "TabPage", in order, each the root of its own layout.
enum WizardPage : int {
    kStartPage = 0,
    kDiskPage = 1,
    kFileTypePage = 2,
    kResultsPage = 3,
};
inline constexpr std::array<const char*, 4> kPageLayouts = {"ControlPanel", "ScanDisk", "FileType",
                                                            "RecoverFile"};

inline constexpr const char* kSkinLayout = "skin";
inline constexpr const char* kMenuLayout = "menu_assist";

// skin.ui
inline constexpr std::array<const char*, 27> kSkinControls = {
    "LblProductName", "BtnAssist", "minbtn",       "maxbtn",  "restorebtn", "closebtn",
    "ToolBar1",       "SubBar1",   "MainTitle",    "SubBar2", "TabScan",    "TabFileType",
    "TabRecover",     "ToolBar2",  "ToolBar2Logo", "Txt1",    "Txt2",       "SelectedFileInfo",
    "TabPage",        "ToolBar3",  "BtnPrev",      "BtnNext", "ToolBtn",    "BtnRecover",
    "BtnScan",        "FooterBar", "BtnVersion"};

// ControlPanel.ui: the six category check boxes in the order of the file-type groups
// (photo, audio, video, office, archive, other), their group box and the mode buttons.
inline constexpr std::array<const char*, 6> kCategoryBoxes = {
    "ChkPhoto", "ChkMusic", "ChkVideo", "ChkOffice", "ChkArchive", "ChkOther"};
inline constexpr const char* kRecoverAllBox = "ChkRecoverAll";
inline constexpr std::array<const char*, 4> kModeButtons = {
    "BtnDeletedRecovery", "BtnFormattedRecovery", "BtnDeepRecovery", "BtnCreateImageMode"};
inline constexpr std::array<const char*, 3> kStartPageControls = {"BtnStart", "TxtMainInfo",
                                                                  "TxtModeTitle"};

// ScanDisk.ui: what the window itself handles there.
inline constexpr std::array<const char*, 3> kDiskPageControls = {"DiskList", "BtnLoadImage",
                                                                 "BtnCreateImage"};

// menu_assist.ui
inline constexpr std::array<const char*, 8> kMenuControls = {
    "item_help",     "item_faq",      "item_support",   "item_about",
    "item_language", "LanguageItems", "item_all_disks", "item_exit"};

}  // namespace torvane::ui
