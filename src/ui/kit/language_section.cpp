#include "ui/kit/language_section.h"

#include "ui/kit/control_text.h"
#include "ui/kit/list_ex.h"
#include "ui/text/language_table.h"

namespace torvane::ui {

void ApplyLanguageSection(QWidget* window, const std::map<std::string, std::string>& section,
                          const LanguageApplyOptions& options) {
    const QList<FileTree*> trees =
        options.treeNodes ? window->findChildren<FileTree*>() : QList<FileTree*>{};
    for (const auto& [key, value] : section) {
        const QString name = QString::fromStdString(key);
        const QString text = QString::fromStdString(value);
        if (QWidget* control = window->findChild<QWidget*>(name)) {
            const bool wasDisabled = options.enableDisabled && !control->isEnabled();
            if (wasDisabled) {
                control->setEnabled(true);
            }
            SetControlText(control, text);
            if (wasDisabled) {
                control->setEnabled(false);
            }
            continue;
        }
        for (FileTree* tree : trees) {
            if (QTreeWidgetItem* node = tree->FindNode(name)) {
                node->setText(0, text);
                break;
            }
        }
    }
}

void ApplyLanguageSection(QWidget* window, const std::string& sectionName,
                          const LanguageApplyOptions& options) {
    ApplyLanguageSection(window, LanguageTable::Instance().GetSection(sectionName), options);
}

}  // namespace torvane::ui
