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
// The same with the section of that name from the language in use.
void ApplyLanguageSection(QWidget* window, const std::string& sectionName,
                          const LanguageApplyOptions& options = {});

}  // namespace torvane::ui
