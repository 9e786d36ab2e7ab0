#include "ui/main_window/assist_menu.h"

#include "ui/kit/language_section.h"
#include "ui/main_window/main_window.h"
#include "ui/main_window/main_window_names.h"
#include "ui/text/language_table.h"

#include <QAbstractButton>
#include <QIcon>
#include <QLayout>
#include <QPushButton>

namespace torvane::ui {
namespace {

constexpr const char* kLanguageProperty = "languageKey";
constexpr const char* kCurrentLanguageIcon = ":/skin/pictures/MainWnd/point.png";

struct PageItem {
    const char* item;
    const char* page;
};
constexpr PageItem kPageItems[] = {{"item_help", "help"},
                                   {"item_faq", "faq"},
                                   {"item_about", "about"},
                                   {"item_support", "support"}};

}  // namespace

AssistMenu::AssistMenu(QWidget* owner, bool showAllDisks)
    : QWidget(owner, Qt::Popup | Qt::FramelessWindowHint), SkinWindow(this) {
    setAttribute(Qt::WA_DeleteOnClose);
    EnsureMainWindowResources();
    LoadLayout(kMenuLayout);
    if (auto* allDisks = FindControl<QAbstractButton>("item_all_disks")) {
        const QSignalBlocker quiet(allDisks);
        allDisks->setChecked(showAllDisks);
    }
    // Texts and entries before the first show, so that the menu opens at its full size.
    ApplyLanguageSection(this, "MenuWnd");
    FillLanguages();
}

void AssistMenu::Open(QPoint globalTopLeft, const QRect& keepWithin) {
    adjustSize();
    QRect place(globalTopLeft, size());
    if (place.right() > keepWithin.right()) {
        place.moveRight(keepWithin.right());
    }
    move(place.topLeft());
    show();
}

void AssistMenu::FillLanguages() {
    auto* holder = FindControl("LanguageItems");
    if (holder == nullptr || holder->layout() == nullptr) {
        return;
    }
    const LanguageTable& table = LanguageTable::Instance();
    const std::string current = table.CurrentLanguage();
    for (const auto& [key, shown] : table.OfferedLanguages()) {
        auto* entry = new QPushButton(QString::fromStdString(shown), holder);
        entry->setFlat(true);
        entry->setProperty(kLanguageProperty, QString::fromStdString(key));
        entry->setAccessibleName(QString::fromStdString(shown));
        // Every entry keeps the picture's room, so that the names line up.
        entry->setIconSize(QSize(16, 16));
        entry->setIcon(key == current ? QIcon(kCurrentLanguageIcon) : QIcon());
        entry->setStyleSheet(key == current ? QString() : QStringLiteral("padding-left: 28px;"));
        holder->layout()->addWidget(entry);
    }
    WatchControl(holder);
}

QAbstractButton* AssistMenu::LanguageEntry(const std::string& language) const {
    for (auto* button : findChildren<QAbstractButton*>()) {
        if (button->property(kLanguageProperty).toString().toStdString() == language) {
            return button;
        }
    }
    return nullptr;
}

void AssistMenu::Notify(const Notification& message) {
    if (message.senderName == QLatin1String("item_all_disks") &&
        message.type == QLatin1String("selectchanged")) {
        emit showAllDisksChanged(message.wParam != 0);
        close();
        return;
    }
    if (message.type != QLatin1String("click") || message.sender == nullptr) {
        return;
    }
    const QString language = message.sender->property(kLanguageProperty).toString();
    if (!language.isEmpty()) {
        LanguageTable::Instance().SetLanguage(language.toStdString());
        close();
        emit languageChanged();
        return;
    }
    for (const PageItem& item : kPageItems) {
        if (message.senderName == QLatin1String(item.item)) {
            close();
            emit pageRequested(QString::fromLatin1(item.page));
            return;
        }
    }
    if (message.senderName == QLatin1String("item_exit")) {
        close();
        emit exitRequested();
    }
}

}  // namespace torvane::ui
