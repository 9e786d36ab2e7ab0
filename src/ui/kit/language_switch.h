// Switching the language while windows are open.
//
// A front end that changed the language (LanguageTable::SetLanguage) calls ReapplyLanguage once:
// every open window takes the texts of the new language, and Qt's own texts follow.
#pragma once

#include <QObject>

namespace torvane::ui {

// Tells windows whose code sets texts from the language table (outside any section) that the
// language changed.
class LanguageNotifier : public QObject {
    Q_OBJECT
  public:
    static LanguageNotifier& Instance();

  signals:
    // Sent after the windows applied their sections again and Qt's translation changed.
    void LanguageChanged();
};

// Installs Qt's translation of the language now in use in place of the previous one, makes every
// window apply its language sections again (ApplyLanguageSectionsAgain) and sends
// LanguageChanged.
void ReapplyLanguage();

}  // namespace torvane::ui
