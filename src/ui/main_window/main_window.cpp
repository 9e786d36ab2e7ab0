#include "ui/main_window/main_window.h"

#include "ui/disk_list/disk_sources.h"
#include "ui/kit/control_text.h"
#include "ui/kit/language_section.h"
#include "ui/kit/language_switch.h"
#include "ui/kit/list_ex.h"
#include "ui/kit/markup_label.h"
#include "ui/kit/skin_loader.h"
#include "ui/kit/skin_picture.h"
#include "ui/main_window/assist_menu.h"
#include "ui/main_window/main_window_texts.h"
#include "ui/main_window/page_looks.h"
#include "ui/popups/session_relay.h"
#include "ui/preview/media_preview.h"
#include "ui/results/file_type_catalogue.h"
#include "ui/results/results_page.h"
#include "ui/text/size_text.h"
#include "ui/text/text_format.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QStackedWidget>

#ifndef TORVANE_UI_VERSION
#define TORVANE_UI_VERSION "0"
#endif

// The resources of the window's layouts and pictures and of its pages, linked in from the static
// library only when named.
static void InitMainWindowResources() {
    Q_INIT_RESOURCE(main_window);
    Q_INIT_RESOURCE(disk_page);
    Q_INIT_RESOURCE(results_page);
}

namespace torvane::ui {

void EnsureMainWindowResources() {
    static const bool done = [] {
        InitMainWindowResources();
        return true;
    }();
    Q_UNUSED(done);
}

namespace {

// The texts of the start page's controls.
struct StartPageText {
    const char* control;
    const char* key;
};
constexpr StartPageText kStartPageTexts[] = {{"ChkPhoto", "MSG1221"},      {"ChkMusic", "MSG1222"},
                                             {"ChkVideo", "MSG1224"},      {"ChkOffice", "MSG1223"},
                                             {"ChkArchive", "MSG1225"},    {"ChkOther", "MSG1226"},
                                             {"ChkRecoverAll", "MSG1220"}, {"BtnStart", "MSG1219"}};

// The hint each mode button shows while the mouse is over it, and the mode it selects.
struct ModeButton {
    const char* name;
    const char* hintKey;
    std::optional<bool> professional;  // unchanged when none
    bool createImage;
};
constexpr ModeButton kModes[] = {
    {"BtnStart", nullptr, true, false},
    {"BtnDeletedRecovery", "MSG0101", false, false},
    {"BtnFormattedRecovery", "MSG0102", true, false},
    {"BtnDeepRecovery", "MSG0103", true, false},
    {"BtnCreateImageMode", "MSG0104", std::nullopt, true},
};

const ModeButton* ModeOf(const QString& name) {
    for (const ModeButton& mode : kModes) {
        if (name == QLatin1String(mode.name)) {
            return &mode;
        }
    }
    return nullptr;
}

int CategoryIndex(const QString& name) {
    for (size_t index = 0; index < kCategoryBoxes.size(); ++index) {
        if (name == QLatin1String(kCategoryBoxes[index])) {
            return static_cast<int>(index);
        }
    }
    return -1;
}

void SetShown(QWidget* control, std::optional<bool> shown) {
    if (control != nullptr && shown.has_value()) {
        control->setVisible(*shown);
    }
}

}  // namespace

CMainWnd::CMainWnd(MainWindowOptions options)
    : options_(std::move(options)),
      showAllDisks_(options_.showAllDisks),
      relay_(std::make_shared<SessionRelay>()) {
    EnsureMainWindowResources();
    if (!LoadLayout(kSkinLayout)) {
        qWarning("CMainWnd::GetSkinFile: the layout %s cannot be read", kSkinLayout);
        return;
    }
    auto* stack = FindControl<QStackedWidget>("TabPage");
    SkinLoader loader;
    for (const char* name : kPageLayouts) {
        QWidget* page = loader.LoadLayout(name, stack);
        if (page == nullptr) {
            qWarning("CMainWnd::Init: the page %s cannot be read: %s", name,
                     qPrintable(loader.errorString()));
            page = new QWidget(stack);
            page->setObjectName(name);
        }
        stack->addWidget(page);
    }
    // The page controllers find their controls in their pages; what they make there notifies
    // this window as the layouts' own controls do.
    disks_ = std::make_unique<DiskSources>(
        stack->widget(kDiskPage),
        options_.makeWatcher ? options_.makeWatcher() : MakeUdevDeviceWatcher(),
        DiskSources::Options{options_.sysRoot, options_.showAllDisks});
    fileTypes_ = std::make_unique<FileTypePage>(stack->widget(kFileTypePage));
    results_ = std::make_unique<ResultsPage>(stack->widget(kResultsPage));
    for (int page = 0; page < stack->count(); ++page) {
        WatchControl(stack->widget(page));
    }
    // A double-click on a disk or the image group folds it through the window's handler alone.
    if (DiskList* list = disks_->List()) {
        list->setExpandsOnDoubleClick(false);
    }
    connect(disks_.get(), &DiskSources::entryDestroyed, this, &CMainWnd::OnEntryDestroyed);
    connect(results_.get(), &ResultsPage::selectionChanged, this,
            &CMainWnd::UpdateSelectionSummary);
    connect(results_.get(), &ResultsPage::previewRequested, this, &CMainWnd::ShowPreview);
    connect(results_.get(), &ResultsPage::recoverOneRequested, this, &CMainWnd::RecoverOneFile);
}

CMainWnd::~CMainWnd() {
    DropResults();
}

int CMainWnd::CurrentPage() const {
    const auto* stack = FindControl<QStackedWidget>("TabPage");
    return stack != nullptr ? stack->currentIndex() : -1;
}

void CMainWnd::Notify(const Notification& message) {
    static constexpr NotifyHandler<CMainWnd> kHandlers[] = {
        {"", "windowinit", &CMainWnd::OnWindowInit},
        {"BtnStart", "click", &CMainWnd::SelectMode},
        {"BtnDeletedRecovery", "click", &CMainWnd::SelectMode},
        {"BtnFormattedRecovery", "click", &CMainWnd::SelectMode},
        {"BtnDeepRecovery", "click", &CMainWnd::SelectMode},
        {"BtnCreateImageMode", "click", &CMainWnd::SelectMode},
        {"BtnDeletedRecovery", "onhot", &CMainWnd::ShowModeHint},
        {"BtnFormattedRecovery", "onhot", &CMainWnd::ShowModeHint},
        {"BtnDeepRecovery", "onhot", &CMainWnd::ShowModeHint},
        {"BtnCreateImageMode", "onhot", &CMainWnd::ShowModeHint},
        {"BtnScan", "click", &CMainWnd::OnScanClicked},
        {"BtnRecover", "click", &CMainWnd::OnRecoverClicked},
        {"BtnPrev", "click", &CMainWnd::GoBack},
        {"BtnNext", "click", &CMainWnd::GoForward},
        {"BtnLoadImage", "click", &CMainWnd::OnLoadImageClicked},
        {"BtnCreateImage", "click", &CMainWnd::OnCreateImageClicked},
        {"BtnAssist", "click", &CMainWnd::OpenAssistMenu},
        {"TabScan", "selectchanged", &CMainWnd::OnTabScan},
        {"TabFileType", "selectchanged", &CMainWnd::OnTabFileType},
        {"TabRecover", "selectchanged", &CMainWnd::OnTabRecover},
        {"ChkPhoto", "selectchanged", &CMainWnd::CategoryChanged},
        {"ChkMusic", "selectchanged", &CMainWnd::CategoryChanged},
        {"ChkVideo", "selectchanged", &CMainWnd::CategoryChanged},
        {"ChkOffice", "selectchanged", &CMainWnd::CategoryChanged},
        {"ChkArchive", "selectchanged", &CMainWnd::CategoryChanged},
        {"ChkOther", "selectchanged", &CMainWnd::CategoryChanged},
        {"ChkRecoverAll", "click", &CMainWnd::RecoverAllClicked},
        {"DiskList", "itemselect", &CMainWnd::OnDiskSelected},
        {"DiskList", "list_item_dbclick", &CMainWnd::OnDiskDoubleClicked},
    };
    if (!Dispatch<CMainWnd>(kHandlers, *this, message)) {
        FramelessWindow::Notify(message);
    }
}

void CMainWnd::keyPressEvent(QKeyEvent* event) {
    // Enter and Escape close dialogs; the main window stays.
    switch (event->key()) {
        case Qt::Key_Escape:
        case Qt::Key_Return:
        case Qt::Key_Enter: event->accept(); return;
        default: FramelessWindow::keyPressEvent(event);
    }
}

void CMainWnd::OnWindowInit(const Notification& /*message*/) {
    if (initialised_ || Root() == nullptr) {
        return;
    }
    initialised_ = true;
    ApplyLanguageSection(this, "MainWnd", {.treeNodes = true, .enableDisabled = true});
    SetControlText(FindControl("LblProductName"), Message("MSG1209"));
    SetControlText(FindControl("BtnVersion"),
                   FormatMessage("MSG1210", {std::string(TORVANE_UI_VERSION)}));
    SetStartPageTexts();
    UpdateRecoverAllBox();
    disks_->FillDiskList(DiskSources::FillMode::kInitial);
    for (const QString& image : options_.images) {
        disks_->AddImageFile(image);
    }
    fileTypes_->SelectAllTypes();
    UpdateSelectionSummary(0, 0);
    ShowStartPage();
}

void CMainWnd::SetStartPageTexts() {
    for (const StartPageText& text : kStartPageTexts) {
        SetControlText(FindControl(text.control), Message(text.key));
    }
}

// ---- Modes -------------------------------------------------------------------------------

void CMainWnd::SelectMode(const Notification& message) {
    const ModeButton* mode = ModeOf(message.senderName);
    if (mode == nullptr) {
        return;
    }
    if (mode->professional.has_value()) {
        professionalMode_ = *mode->professional;
    }
    createImageMode_ = mode->createImage;
    disks_->SelectFirstPartition(createImageMode_);
    SelectTab("TabScan", &CMainWnd::ShowDiskPage);
}

void CMainWnd::ShowModeHint(const Notification& message) {
    const ModeButton* mode = ModeOf(message.senderName);
    if (mode != nullptr && mode->hintKey != nullptr) {
        hintKey_ = mode->hintKey;
        SetControlText(FindControl("TxtMainInfo"), Message(hintKey_));
    }
}

// ---- Pages -------------------------------------------------------------------------------

void CMainWnd::SelectTab(const char* name, void (CMainWnd::*showPage)()) {
    auto* tab = FindControl<QAbstractButton>(name);
    if (tab == nullptr) {
        return;
    }
    if (tab->isChecked()) {
        (this->*showPage)();
    } else {
        tab->setChecked(true);  // its "selectchanged" shows the page
    }
}

void CMainWnd::OnTabScan(const Notification& message) {
    if (message.wParam != 0) {
        ShowDiskPage();
    }
}

void CMainWnd::OnTabFileType(const Notification& message) {
    if (message.wParam != 0) {
        ShowFileTypePage();
    }
}

void CMainWnd::OnTabRecover(const Notification& message) {
    if (message.wParam != 0) {
        ShowResultsPage();
    }
}

void CMainWnd::ShowStartPage() {
    ApplyPageLook(kStartLook);
}

void CMainWnd::ShowDiskPage() {
    ApplyPageLook(createImageMode_ ? kDiskImageLook : kDiskLook);
}

void CMainWnd::ShowFileTypePage() {
    ApplyPageLook(kFileTypeLook);
}

void CMainWnd::ShowResultsPage() {
    ApplyPageLook(kResultsLook);
}

const PageLook& CMainWnd::LookOfPage(int page) const {
    switch (page) {
        case kDiskPage: return createImageMode_ ? kDiskImageLook : kDiskLook;
        case kFileTypePage: return kFileTypeLook;
        case kResultsPage: return kResultsLook;
        default: return kStartLook;
    }
}

void CMainWnd::ApplyPageLook(const PageLook& look) {
    if (auto* stack = FindControl<QStackedWidget>("TabPage")) {
        stack->setCurrentIndex(look.page);
    }
    if (look.stepBars.has_value()) {
        const bool bars = *look.stepBars;
        for (const char* name : {"ToolBar2", "ToolBar3", "ToolBtn", "SubBar2"}) {
            SetShown(FindControl(name), bars);
        }
        SetShown(FindControl("SubBar1"), !bars);
    }
    if (look.titleColour.has_value()) {
        if (QWidget* title = FindControl("Txt1")) {
            QPalette palette = title->palette();
            palette.setColor(QPalette::WindowText, QColor::fromRgba(*look.titleColour));
            title->setPalette(palette);
        }
    }
    SetShown(FindControl("BtnScan"), look.scanShown);
    SetShown(FindControl("BtnRecover"), look.recoverShown);
    SetShown(FindControl("TabRecover"), look.recoverTabShown);
    SetShown(FindControl("SelectedFileInfo"), look.selectionShown);
    SetShown(FindControl("Txt1"), look.titlesShown);
    SetShown(FindControl("Txt2"), look.titlesShown);
    if (look.banner != nullptr) {
        if (auto* banner = FindControl<SkinPicture>("ToolBar2")) {
            banner->SetImage(QString::fromLatin1(look.banner));
        }
    }
    if (look.logo != nullptr) {
        if (auto* logo = FindControl<SkinPicture>("ToolBar2Logo")) {
            logo->SetImage(QString::fromLatin1(look.logo));
        }
    }
    if (look.scanTabIcon != nullptr) {
        if (auto* tab = FindControl<QAbstractButton>("TabScan")) {
            tab->setIcon(QIcon(QStringLiteral(":/skin/pictures/") + look.scanTabIcon));
        }
    }
    ShowPageTexts(look);
}

void CMainWnd::ShowPageTexts(const PageLook& look) {
    if (look.scanTabKey != nullptr) {
        SetControlText(FindControl("TabScan"), Message(look.scanTabKey));
    }
    if (look.titleKey != nullptr) {
        SetControlText(FindControl("Txt1"), Message(look.titleKey));
    }
    if (look.subtitleKey != nullptr) {
        QString subtitle = Message(look.subtitleKey);
        if (look.subtitleCountsResults) {
            const auto count = static_cast<int64_t>(results_->ResultCount());
            const std::string number = FormatText("{f 7}{c #316D1E}%d{/c}{/f}", {count});
            subtitle = FormatMessage(look.subtitleKey, {number});
        }
        if (auto* text = FindControl<MarkupLabel>("Txt2")) {
            text->SetText(subtitle);
        }
    }
}

void CMainWnd::GoBack(const Notification& /*message*/) {
    switch (CurrentPage()) {
        case kDiskPage: ShowStartPage(); break;
        case kFileTypePage: SelectTab("TabScan", &CMainWnd::ShowDiskPage); break;
        case kResultsPage:
            // Back to where the scan was started.
            if (scanFromTypePage_) {
                SelectTab("TabFileType", &CMainWnd::ShowFileTypePage);
            } else {
                SelectTab("TabScan", &CMainWnd::ShowDiskPage);
            }
            break;
        default: break;
    }
}

void CMainWnd::GoForward(const Notification& /*message*/) {
    switch (CurrentPage()) {
        case kStartPage: SelectTab("TabScan", &CMainWnd::ShowDiskPage); break;
        case kFileTypePage:
            if (auto* tab = FindControl("TabRecover"); tab != nullptr && tab->isEnabled()) {
                SelectTab("TabRecover", &CMainWnd::ShowResultsPage);
            }
            break;
        default: break;
    }
}

// ---- Categories --------------------------------------------------------------------------

void CMainWnd::CategoryChanged(const Notification& message) {
    const int group = CategoryIndex(message.senderName);
    if (group < 0) {
        return;
    }
    fileTypes_->SetGroupChecked(group, message.wParam != 0);
    UpdateRecoverAllBox();
}

void CMainWnd::RecoverAllClicked(const Notification& /*message*/) {
    auto* all = FindControl<QCheckBox>(kRecoverAllBox);
    if (all == nullptr) {
        return;
    }
    // The click moved the box on by one state; from half-checked or unchecked it checks all.
    const bool checked = all->checkState() != Qt::Unchecked;
    for (const char* name : kCategoryBoxes) {
        if (auto* box = FindControl<QCheckBox>(name)) {
            box->setChecked(checked);  // each box's "selectchanged" sets its group
        }
    }
    UpdateRecoverAllBox();
}

void CMainWnd::UpdateRecoverAllBox() {
    int checked = 0;
    for (const char* name : kCategoryBoxes) {
        if (auto* box = FindControl<QCheckBox>(name); box != nullptr && box->isChecked()) {
            ++checked;
        }
    }
    if (auto* all = FindControl<QCheckBox>(kRecoverAllBox)) {
        const QSignalBlocker quiet(all);
        all->setCheckState(checked == 0 ? Qt::Unchecked
                           : checked == static_cast<int>(kCategoryBoxes.size())
                               ? Qt::Checked
                               : Qt::PartiallyChecked);
    }
    if (QWidget* start = FindControl("BtnStart")) {
        start->setEnabled(checked > 0);
    }
}

void CMainWnd::UpdateSelectionSummary(uint64_t bytes, size_t count) {
    if (QWidget* recover = FindControl("BtnRecover")) {
        recover->setEnabled(count > 0);
    }
    SetControlText(FindControl("SelectedFileInfo"),
                   count == 0 ? Message("MSG0803")
                              : FormatMessage("MSG0804", {FormatSize(static_cast<int64_t>(bytes)),
                                                          static_cast<int64_t>(count)}));
}

// ---- Disk list ---------------------------------------------------------------------------

void CMainWnd::OnDiskSelected(const Notification& /*message*/) {
    disks_->ShowDiskInformation();
}

void CMainWnd::OnDiskDoubleClicked(const Notification& /*message*/) {
    if (disks_->SelectedRowHasChildren()) {
        disks_->ToggleSelectedRow();
    } else if (!createImageMode_) {
        StartScan();
    }
}

void CMainWnd::OnScanClicked(const Notification& /*message*/) {
    StartScan();
}

void CMainWnd::OnRecoverClicked(const Notification& /*message*/) {
    StartRecovery();
}

void CMainWnd::OnLoadImageClicked(const Notification& /*message*/) {
    LoadImage();
}

void CMainWnd::OnCreateImageClicked(const Notification& /*message*/) {
    StartImageCreation();
}

void CMainWnd::OnEntryDestroyed(DiskEntry* entry) {
    if (entry == lastScanned_) {
        lastScanned_ = nullptr;
    }
    if (entry == searchedEntry_) {
        DropResults();
        if (auto* tab = FindControl("TabRecover")) {
            tab->setEnabled(false);
        }
        if (CurrentPage() == kResultsPage) {
            SelectTab("TabScan", &CMainWnd::ShowDiskPage);
        }
    }
}

// ---- Menu and texts ----------------------------------------------------------------------

void CMainWnd::OpenAssistMenu(const Notification& message) {
    auto* menu = new AssistMenu(this, showAllDisks_);
    connect(menu, &AssistMenu::pageRequested, this, &CMainWnd::OpenHelpPage);
    connect(menu, &AssistMenu::languageChanged, this, [this] {
        QMetaObject::invokeMethod(this, &CMainWnd::ReapplyTexts, Qt::QueuedConnection);
    });
    connect(menu, &AssistMenu::showAllDisksChanged, this, [this](bool all) {
        showAllDisks_ = all;
        disks_->SetShowAllDisks(all);
    });
    connect(menu, &AssistMenu::exitRequested, this, &QWidget::close);
    const QWidget* button = message.sender;
    menu->Open(button->mapToGlobal(QPoint(0, button->height())),
               QRect(mapToGlobal(QPoint(0, 0)), size()));
}

void CMainWnd::ReapplyTexts() {
    ReapplyLanguage();
    SetControlText(FindControl("LblProductName"), Message("MSG1209"));
    SetControlText(FindControl("BtnVersion"),
                   FormatMessage("MSG1210", {std::string(TORVANE_UI_VERSION)}));
    SetStartPageTexts();
    if (hintKey_ != nullptr) {
        SetControlText(FindControl("TxtMainInfo"), Message(hintKey_));
    }
    ShowPageTexts(LookOfPage(CurrentPage()));
    results_->ReapplyTexts();
    UpdateSelectionSummary(results_->CheckedBytes(), results_->CheckedCount());
    if (disks_->HasSelectedRow()) {
        disks_->ShowDiskInformation();
    }
}

}  // namespace torvane::ui
