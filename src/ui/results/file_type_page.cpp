#include "results/type_selection.h"
#include "ui/kit/image_string.h"
#include "ui/kit/language_switch.h"
#include "ui/results/file_type_catalogue.h"
#include "ui/results/results_resources.h"
#include "ui/text/language_table.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QIcon>
#include <QLabel>
#include <QSignalBlocker>
#include <QWidget>

namespace torvane::ui {

namespace {

constexpr int kOptionColumns = 4;

QString MessageText(const std::string& key) {
    TextSection& messages = LanguageTable::Instance().GetSection("Messages");
    return QString::fromStdString(LanguageTable::LookUp(messages, key));
}

QString Text(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QCheckBox* AddOptionBox(QWidget* group, QGridLayout* grid, const FileTypeOption& option,
                        int index) {
    auto* box = new QCheckBox(Text(option.text), group);
    box->setObjectName(Text(option.name));
    box->setProperty("userData", Text(option.userData));
    const QPixmap icon =
        LoadSkinPixmap(QString::fromStdString(OptionIconFile(option)), group->devicePixelRatioF());
    if (!icon.isNull()) {
        box->setIcon(QIcon(icon));
        box->setIconSize(QSize(18, 18));
    }
    grid->addWidget(box, 1 + index / kOptionColumns, index % kOptionColumns);
    return box;
}

}  // namespace

FileTypePage::FileTypePage(QWidget* fileTypePage, QObject* parent) : QObject(parent) {
    EnsureResultsResources();
    std::array<int, kFileTypeGroups.size()> filled{};
    std::array<QGridLayout*, kFileTypeGroups.size()> grids{};
    for (size_t g = 0; g < kFileTypeGroups.size(); ++g) {
        auto* group = fileTypePage->findChild<QWidget*>(Text(kFileTypeGroups[g].name));
        if (group == nullptr)
            continue;
        grids[g] = qobject_cast<QGridLayout*>(group->layout());
        if (grids[g] == nullptr)
            grids[g] = new QGridLayout(group);
        auto* box = new QCheckBox(group);
        box->setObjectName(Text(kFileTypeGroups[g].optionName));
        box->setTristate(true);
        QFont bold = box->font();
        bold.setBold(true);
        box->setFont(bold);
        grids[g]->addWidget(box, 0, 0, 1, kOptionColumns);
        connect(box, &QCheckBox::clicked, this, [this, g] { GroupClicked(static_cast<int>(g)); });
        groupBoxes_[g] = box;
    }
    for (const FileTypeOption& option : FileTypeCatalogue()) {
        QCheckBox* box = nullptr;
        const auto g = static_cast<size_t>(option.group);
        if (grids[g] != nullptr) {
            box = AddOptionBox(grids[g]->parentWidget(), grids[g], option, filled[g]++);
            if (&option == &OtherFileOption()) {
                // The other files are always looked for while their category is.
                box->setEnabled(false);
            }
            connect(box, &QCheckBox::toggled, this, &FileTypePage::OptionToggled);
        }
        optionBoxes_.push_back(box);
    }
    auto applyTexts = [this] {
        for (size_t g = 0; g < groupBoxes_.size(); ++g) {
            if (groupBoxes_[g] != nullptr)
                groupBoxes_[g]->setText(MessageText(std::string(kFileTypeGroups[g].captionKey)));
        }
    };
    applyTexts();
    connect(&LanguageNotifier::Instance(), &LanguageNotifier::LanguageChanged, this, applyTexts);
    Rebuild();
}

QCheckBox* FileTypePage::OptionBox(const FileTypeOption& option) const {
    const auto index = static_cast<size_t>(&option - FileTypeCatalogue().data());
    return index < optionBoxes_.size() ? optionBoxes_[index] : nullptr;
}

QCheckBox* FileTypePage::GroupBox(int group) const {
    return group >= 0 && static_cast<size_t>(group) < groupBoxes_.size()
               ? groupBoxes_[static_cast<size_t>(group)]
               : nullptr;
}

void FileTypePage::SelectAllTypes() {
    for (size_t g = 0; g < kFileTypeGroups.size(); ++g)
        SetGroupChecked(static_cast<int>(g), true);
}

void FileTypePage::SetGroupChecked(int group, bool checked) {
    updating_ = true;
    const std::span<const FileTypeOption> options = FileTypeCatalogue();
    for (size_t i = 0; i < options.size(); ++i) {
        if (options[i].group == group && optionBoxes_[i] != nullptr)
            optionBoxes_[i]->setChecked(checked);
    }
    updating_ = false;
    Rebuild();
}

void FileTypePage::GroupClicked(int group) {
    // A click on a half-checked group box selects the whole group.
    QCheckBox* box = groupBoxes_[static_cast<size_t>(group)];
    SetGroupChecked(group, box->checkState() != Qt::Unchecked);
}

void FileTypePage::OptionToggled() {
    if (!updating_)
        Rebuild();
}

void FileTypePage::Rebuild() {
    SelectedTypeMap& selection = SelectedTypes();
    selection.clear();
    std::array<int, kFileTypeGroups.size()> checked{};
    std::array<int, kFileTypeGroups.size()> total{};
    const std::span<const FileTypeOption> options = FileTypeCatalogue();
    for (size_t i = 0; i < options.size(); ++i) {
        const auto g = static_cast<size_t>(options[i].group);
        ++total[g];
        // A page without the option's box (a layout that leaves a group out) selects it.
        if (optionBoxes_[i] == nullptr || optionBoxes_[i]->isChecked()) {
            AddSelectedTypes(selection, options[i].userData, &options[i]);
            ++checked[g];
        }
    }
    for (size_t g = 0; g < groupBoxes_.size(); ++g) {
        if (groupBoxes_[g] == nullptr)
            continue;
        const QSignalBlocker blocker(groupBoxes_[g]);
        groupBoxes_[g]->setCheckState(checked[g] == 0          ? Qt::Unchecked
                                      : checked[g] == total[g] ? Qt::Checked
                                                               : Qt::PartiallyChecked);
    }
}

}  // namespace torvane::ui
