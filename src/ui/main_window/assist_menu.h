// The assistant menu below the title bar's menu button: the program's own help pages, the offered
// languages (the one in use marked), the choice to list internal disks too, and exit.
#pragma once

#include "ui/kit/skin_window.h"

#include <QAbstractButton>
#include <QString>
#include <QWidget>

#include <string>

namespace torvane::ui {

class AssistMenu : public QWidget, public SkinWindow {
    Q_OBJECT
  public:
    // A pop-up that closes when it loses the mouse; it deletes itself when closed.
    AssistMenu(QWidget* owner, bool showAllDisks);

    // Opens with its top-left corner at `globalTopLeft`, moved left as far as it would reach
    // past the right edge of `keepWithin` (global coordinates).
    void Open(QPoint globalTopLeft, const QRect& keepWithin);

    void Notify(const Notification& message) override;

    // The entry of a language, by its base name (for tests); nullptr when it is not offered.
    QAbstractButton* LanguageEntry(const std::string& language) const;

  signals:
    // One of "help", "faq", "about", "support".
    void pageRequested(const QString& page);
    // After LanguageTable::SetLanguage.
    void languageChanged();
    void showAllDisksChanged(bool all);
    void exitRequested();

  private:
    void FillLanguages();
};

}  // namespace torvane::ui
