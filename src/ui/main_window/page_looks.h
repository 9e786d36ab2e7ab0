// How the window looks on each page of the wizard: which bars and buttons show, the colour of the
// step title, the banner and its picture, and the texts of the step.
#pragma once

#include <QColor>

#include <optional>

namespace torvane::ui {

struct PageLook {
    int page = 0;
    // The step bars (ToolBar2, ToolBar3 with its buttons, the tabs instead of the title); unchanged
    // when none.
    std::optional<bool> stepBars = std::nullopt;
    // The colour of "Txt1"; unchanged when none.
    std::optional<QRgb> titleColour = std::nullopt;
    std::optional<bool> scanShown = std::nullopt;
    std::optional<bool> recoverShown = std::nullopt;
    std::optional<bool> recoverTabShown = std::nullopt;
    std::optional<bool> selectionShown = std::nullopt;
    std::optional<bool> titlesShown = std::nullopt;
    // Image strings; unchanged when null.
    const char* banner = nullptr;
    const char* logo = nullptr;
    const char* scanTabIcon = nullptr;
    // Keys of "Messages"; unchanged when null. On the results page "Txt2" is a format that takes
    // the number of found files.
    const char* scanTabKey = nullptr;
    const char* titleKey = nullptr;
    const char* subtitleKey = nullptr;
    bool subtitleCountsResults = false;
};

inline constexpr const char* kDiskBanner = "file='MainWnd/banner_bg.png' corner='0,0,0,70'";
inline constexpr const char* kResultsBanner = "file='MainWnd/banner_bg1.png' corner='0,0,0,70'";
inline constexpr const char* kFileTypeBanner = "file='MainWnd/banner_bg2.png' corner='0,0,0,70'";

inline const PageLook kStartLook{.page = 0, .stepBars = false, .titlesShown = false};

inline const PageLook kDiskLook{.page = 1,
                                .stepBars = true,
                                .titleColour = 0xFF0089BE,
                                .scanShown = true,
                                .recoverShown = false,
                                .recoverTabShown = true,
                                .selectionShown = false,
                                .titlesShown = true,
                                .banner = kDiskBanner,
                                .logo = "file='MainWnd/scan_files.png' dest='15,5,65,55'",
                                .scanTabIcon = "MainWnd/btn_scan.png",
                                .scanTabKey = "MSG0503",
                                .titleKey = "MSG0501",
                                .subtitleKey = "MSG0502"};

// The disk page in image-creation mode: nothing to scan or recover.
inline const PageLook kDiskImageLook = [] {
    PageLook look = kDiskLook;
    look.scanShown = false;
    look.recoverTabShown = false;
    look.scanTabIcon = "MainWnd/btn_create_image.png";
    look.scanTabKey = "MSG0211";
    look.titleKey = "MSG0212";
    look.subtitleKey = "MSG0213";
    return look;
}();

inline const PageLook kFileTypeLook{.page = 2,
                                    .titleColour = 0xFFE47100,
                                    .scanShown = true,
                                    .recoverShown = false,
                                    .selectionShown = false,
                                    .banner = kFileTypeBanner,
                                    .logo = "file='MainWnd/advance_scan.png' dest='15,5,65,55'",
                                    .titleKey = "MSG0601",
                                    .subtitleKey = "MSG0602"};

inline const PageLook kResultsLook{.page = 3,
                                   .titleColour = 0xFF316D1E,
                                   .scanShown = false,
                                   .recoverShown = true,
                                   .selectionShown = true,
                                   .banner = kResultsBanner,
                                   .logo = "file='MainWnd/recover_file.png' dest='15,5,65,55'",
                                   .titleKey = "MSG0801",
                                   .subtitleKey = "MSG0802",
                                   .subtitleCountsResults = true};

}  // namespace torvane::ui
