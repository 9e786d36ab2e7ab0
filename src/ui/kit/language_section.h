#pragma once

#include <map>
#include <string>

class QWidget;

namespace torvane::ui {

struct LanguageApplyOptions {
    // A key naming a FileTree node sets the node's text.
    bool treeNodes = false;
    // A disabled control is enabled for the assignment and disabled again afterwards.
    bool enableDisabled = false;
};

// Gives the controls under window the texts of a language section: for every (key, text) in
// ascending key order, the control whose objectName is key takes text; keys that name no
// control are skipped.
void ApplyLanguageSection(QWidget* window, const std::map<std::string, std::string>& section,
                          const LanguageApplyOptions& options = {});
// The same with the section of that name from the language in use. The window remembers the
// section and the options for ApplyLanguageSectionsAgain.
void ApplyLanguageSection(QWidget* window, const std::string& sectionName,
                          const LanguageApplyOptions& options = {});

// After a language change: every window that still exists applies the sections it applied by
// name again, in the order it applied them, from the language now in use. A control that the
// new language gives no text shows its layout text again. ReapplyLanguage (language_switch.h)
// calls it.
void ApplyLanguageSectionsAgain();

}  // namespace torvane::ui
