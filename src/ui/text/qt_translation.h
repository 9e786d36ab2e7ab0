// Qt's own texts (the buttons and labels of its standard dialogs) in the language in use.
//
// A language file names its locale as key "locale" of its section "Language" ("de", "pt_BR");
// Qt's translation of that locale comes from Qt's translations folder (Debian package
// qt6-translations-l10n). English needs none: Qt's own texts are English.
#pragma once

#include <string>

namespace torvane::ui {

class LanguageTable;

// The locale the language file in use names; empty when it names none.
std::string LanguageLocale(LanguageTable& table);

// Installs Qt's translation for `locale` into the running application in place of the one this
// function installed before; an empty or unknown locale, or no application object, removes it.
// True when a translation is installed.
bool InstallQtTranslation(const std::string& locale);

}  // namespace torvane::ui
