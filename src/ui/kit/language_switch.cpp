#include "ui/kit/language_switch.h"

#include "ui/kit/language_section.h"
#include "ui/text/language_table.h"
#include "ui/text/qt_translation.h"

namespace torvane::ui {

LanguageNotifier& LanguageNotifier::Instance() {
    static LanguageNotifier notifier;
    return notifier;
}

void ReapplyLanguage() {
    InstallQtTranslation(LanguageLocale(LanguageTable::Instance()));
    ApplyLanguageSectionsAgain();
    emit LanguageNotifier::Instance().LanguageChanged();
}

}  // namespace torvane::ui
