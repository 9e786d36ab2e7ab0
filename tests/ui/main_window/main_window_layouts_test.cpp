// The layouts load without a warning and hold every control the main window and its menu look
// up by name; the window puts the four pages into "TabPage" in their order.
#include "ui/disk_list/disk_sources.h"
#include "ui/kit/image_string.h"
#include "ui/kit/skin_loader.h"
#include "ui/kit/skin_picture.h"
#include "ui/main_window/main_window.h"
#include "ui/main_window/main_window_names.h"
#include "ui/main_window/page_looks.h"
#include "ui_test_support.h"

#include <QStackedWidget>
#include <QTest>

#include <memory>
#include <span>

namespace torvane::ui {
namespace {

void ExpectControls(const char* layout, std::span<const char* const> names) {
    test::WarningCollector warnings;
    SkinLoader loader;
    std::unique_ptr<QWidget> root(loader.LoadLayout(layout, nullptr));
    QVERIFY2(root != nullptr, layout);
    QVERIFY2(warnings.Messages().isEmpty(), qPrintable(warnings.Messages().join('\n')));
    for (const char* name : names) {
        QVERIFY2(root->findChild<QWidget*>(name) != nullptr,
                 qPrintable(QString("%1 lacks %2").arg(layout, name)));
    }
}

}  // namespace

class MainWindowLayoutsTest : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase() {
        test::UseTestLanguage("English");
        EnsureMainWindowResources();
    }

    void everyLayoutHoldsTheControlsTheWindowLooksUp() {
        ExpectControls(kSkinLayout, kSkinControls);
        ExpectControls(kMenuLayout, kMenuControls);
        ExpectControls("ControlPanel", kCategoryBoxes);
        ExpectControls("ControlPanel", kModeButtons);
        ExpectControls("ControlPanel", kStartPageControls);
        const char* const all[] = {kRecoverAllBox};
        ExpectControls("ControlPanel", all);
        ExpectControls("ScanDisk", kDiskPageControls);
    }

    void everyPictureOfThePageLooksExists() {
        for (const PageLook* look : {&kDiskLook, &kDiskImageLook, &kFileTypeLook, &kResultsLook}) {
            for (const char* image : {look->banner, look->logo}) {
                if (image != nullptr) {
                    QVERIFY2(!LoadSkinPixmap(ParseImageString(image)->file, 1).isNull(), image);
                }
            }
            if (look->scanTabIcon != nullptr) {
                QVERIFY2(!LoadSkinPixmap(look->scanTabIcon, 2).isNull(), look->scanTabIcon);
            }
        }
    }

    void theWindowStacksThePagesInOrder() {
        MainWindowOptions options;
        options.makeWatcher = [] { return std::make_unique<DeviceWatcher>(); };
        options.sysRoot = "/nonexistent-root";
        CMainWnd window(std::move(options));
        auto* stack = window.FindControl<QStackedWidget>("TabPage");
        QCOMPARE(stack->count(), int(kPageLayouts.size()));
        QCOMPARE(stack->widget(kStartPage)->objectName(), QStringLiteral("ControlPanel"));
        QVERIFY(stack->widget(kDiskPage)->findChild<QWidget*>("DiskList") != nullptr);
    }
};

}  // namespace torvane::ui

QTEST_MAIN(torvane::ui::MainWindowLayoutsTest)
#include "main_window_layouts_test.moc"
