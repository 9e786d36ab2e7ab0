#include "ui/kit/language_section.h"

#include "ui/kit/control_text.h"
#include "ui/kit/list_ex.h"
#include "ui/text/language_table.h"

#include <QPointer>

#include <algorithm>
#include <utility>
#include <vector>

namespace torvane::ui {
namespace {

struct ControlLayoutText {
    QPointer<QWidget> control;
    QString text;
};
struct NodeLayoutText {
    QPointer<FileTree> tree;
    QString name;
    QString text;
};
// What a window applied by section name, so that a language switch can apply it again: the
// sections in the order they were applied, and the layout text of every control and tree node
// a section gave a text, so that a control the next language has no key for shows its layout
// text again instead of the previous language's.
struct AppliedTexts {
    std::vector<std::pair<std::string, LanguageApplyOptions>> sections;
    std::vector<ControlLayoutText> controls;
    std::vector<NodeLayoutText> nodes;

    void KeepLayoutText(QWidget* control) {
        if (std::none_of(controls.begin(), controls.end(),
                         [&](const auto& known) { return known.control == control; })) {
            controls.push_back({control, ControlText(control)});
        }
    }
    void KeepLayoutText(FileTree* tree, const QString& name, const QString& text) {
        if (std::none_of(nodes.begin(), nodes.end(), [&](const auto& known) {
                return known.tree == tree && known.name == name;
            })) {
            nodes.push_back({tree, name, text});
        }
    }
};

std::map<QWidget*, AppliedTexts>& AppliedByWindow() {
    static std::map<QWidget*, AppliedTexts> applied;
    return applied;
}

AppliedTexts& AppliedTo(QWidget* window) {
    auto [entry, added] = AppliedByWindow().try_emplace(window);
    if (added) {
        QObject::connect(window, &QObject::destroyed,
                         [window] { AppliedByWindow().erase(window); });
    }
    return entry->second;
}

void SetText(QWidget* control, const QString& text, const LanguageApplyOptions& options) {
    const bool wasDisabled = options.enableDisabled && !control->isEnabled();
    if (wasDisabled) {
        control->setEnabled(true);
    }
    SetControlText(control, text);
    if (wasDisabled) {
        control->setEnabled(false);
    }
}

// Applies section; with `applied`, first notes the layout text of what it changes.
void ApplyTexts(QWidget* window, const std::map<std::string, std::string>& section,
                const LanguageApplyOptions& options, AppliedTexts* applied) {
    const QList<FileTree*> trees =
        options.treeNodes ? window->findChildren<FileTree*>() : QList<FileTree*>{};
    for (const auto& [key, value] : section) {
        const QString name = QString::fromStdString(key);
        const QString text = QString::fromStdString(value);
        if (QWidget* control = window->findChild<QWidget*>(name)) {
            if (applied != nullptr) {
                applied->KeepLayoutText(control);
            }
            SetText(control, text, options);
            continue;
        }
        for (FileTree* tree : trees) {
            if (QTreeWidgetItem* node = tree->FindNode(name)) {
                if (applied != nullptr) {
                    applied->KeepLayoutText(tree, name, node->text(0));
                }
                node->setText(0, text);
                break;
            }
        }
    }
}

void ApplyAgain(QWidget* window, AppliedTexts& applied) {
    for (const ControlLayoutText& control : applied.controls) {
        if (control.control != nullptr) {
            SetControlText(control.control, control.text);
        }
    }
    for (const NodeLayoutText& node : applied.nodes) {
        QTreeWidgetItem* item = node.tree != nullptr ? node.tree->FindNode(node.name) : nullptr;
        if (item != nullptr) {
            item->setText(0, node.text);
        }
    }
    LanguageTable& table = LanguageTable::Instance();
    for (const auto& [name, options] : applied.sections) {
        ApplyTexts(window, table.GetSection(name), options, &applied);
    }
}

}  // namespace

void ApplyLanguageSection(QWidget* window, const std::map<std::string, std::string>& section,
                          const LanguageApplyOptions& options) {
    ApplyTexts(window, section, options, nullptr);
}

void ApplyLanguageSection(QWidget* window, const std::string& sectionName,
                          const LanguageApplyOptions& options) {
    AppliedTexts& applied = AppliedTo(window);
    // A section applied again moves to the end: it was the last to set its controls.
    std::erase_if(applied.sections, [&](const auto& entry) { return entry.first == sectionName; });
    applied.sections.emplace_back(sectionName, options);
    ApplyTexts(window, LanguageTable::Instance().GetSection(sectionName), options, &applied);
}

void ApplyLanguageSectionsAgain() {
    for (auto& [window, applied] : AppliedByWindow()) {
        ApplyAgain(window, applied);
    }
}

}  // namespace torvane::ui
