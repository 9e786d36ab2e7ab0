#include "disk_page_support.h"

#include "ui/disk_list/disk_page_layout.h"
#include "ui/disk_list/elided_label.h"
#include "ui/kit/skin_loader.h"
#include "ui_test_support.h"

// The page's layout and pictures live in a resource file of the static library.
static void InitDiskPageResources() {
    Q_INIT_RESOURCE(disk_page);
}

namespace torvane::ui::test {

std::unique_ptr<QWidget> LoadDiskPage() {
    InitDiskPageResources();
    const QString data = QStringLiteral(TORVANE_SOURCE_DIR "/data");
    UseLanguageFiles(data + "/config.ini", data + "/Languages", "English");
    SkinLoader loader;
    return std::unique_ptr<QWidget>(loader.LoadLayout(kDiskPageLayout, nullptr));
}

QStringList RowTexts(const DiskList& list, bool visibleOnly) {
    QStringList texts;
    for (QTreeWidgetItem* row : list.Rows()) {
        if (!visibleOnly || list.RowVisible(row)) {
            texts.append(QString(2 * ListEx::NodeLevel(row), u' ') + row->text(0));
        }
    }
    return texts;
}

QString SelectedText(const DiskList& list) {
    const QList<QTreeWidgetItem*> selected = list.selectedItems();
    return selected.isEmpty() ? QString() : selected.front()->text(0);
}

QStringList InfoTexts(const QWidget& page) {
    QStringList texts;
    for (int i = 1; i <= 6; ++i) {
        texts.append(
            FullText(page.findChild<QLabel*>(QString::fromLatin1(kDiskInfoLabelPattern).arg(i))));
    }
    return texts;
}

}  // namespace torvane::ui::test
