#include "disk_page_support.h"

#include "support/loop_device.h"
#include "ui/disk_list/disk_page_layout.h"
#include "ui/disk_list/elided_label.h"
#include "ui/kit/skin_loader.h"
#include "ui_test_support.h"

#include <fstream>
#include <string>
#include <vector>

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

namespace {

constexpr uint64_t kDiskSectors = 32768;  // 16 MiB
constexpr uint64_t kFirstStart = 2048;
constexpr uint64_t kFirstSectors = 12288;
constexpr uint64_t kSecondStart = kFirstStart + kFirstSectors;
constexpr uint64_t kSecondSectors = 16384;

bool Run(const std::vector<std::string>& argv, const std::filesystem::path& input = "/dev/null") {
    return torvane::testing::RunCommand(argv, input).exitCode == 0;
}

}  // namespace

std::filesystem::path MakeTwoFatDisk(const std::filesystem::path& folder) {
    namespace fs = std::filesystem;
    const fs::path disk = folder / "two-fat.img";
    const fs::path script = folder / "two-fat.sfdisk";
    std::ofstream(script) << "label: dos\n"
                          << "start=" << kFirstStart << ", size=" << kFirstSectors << ", type=e\n"
                          << "start=" << kSecondStart << ", size=" << kSecondSectors
                          << ", type=e\n";
    std::ofstream(disk).close();
    fs::resize_file(disk, kDiskSectors * 512);
    bool built = Run({"sfdisk", "--quiet", disk.string()}, script);
    int index = 0;
    for (const auto& [start, sectors] :
         {std::pair{kFirstStart, kFirstSectors}, std::pair{kSecondStart, kSecondSectors}}) {
        const fs::path volume = folder / ("volume" + std::to_string(++index) + ".img");
        built = built &&
                Run({"mkfs.fat", "-n", "TVPART" + std::to_string(index), "-C", volume.string(),
                     std::to_string(sectors / 2)}) &&
                torvane::testing::WriteVolumeAt(disk, start, volume);
    }
    return built ? disk : fs::path();
}

}  // namespace torvane::ui::test
