// Every layout of the skin archive loads without a warning, its custom tags become the kit's
// classes, and the controls each window looks up by name exist in its layout.
#include "ui/kit/frameless_window.h"
#include "ui/kit/image_string.h"
#include "ui/kit/language_section.h"
#include "ui/kit/language_switch.h"
#include "ui/kit/list_ex.h"
#include "ui/kit/skin_loader.h"
#include "ui/kit/skin_picture.h"
#include "ui/message_box/message_box_layouts.h"
#include "ui/text/language_table.h"
#include "ui_test_support.h"

#include <QAccessible>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace torvane::ui {

class LayoutsTest : public QObject {
    Q_OBJECT
  private slots:
    void everyLayoutLoadsWithoutWarnings() {
        EnsureSkinResources();
        const QStringList names = test::SkinLayoutNames();
        QVERIFY(names.contains("MessageBox_Error"));
        QVERIFY(names.contains("KitSample"));
        for (const QString& name : names) {
            test::WarningCollector warnings;
            SkinLoader loader;
            std::unique_ptr<QWidget> root(loader.LoadLayout(name, nullptr));
            QVERIFY2(root != nullptr, qPrintable(name + ": " + loader.errorString()));
            QVERIFY2(warnings.Messages().isEmpty(),
                     qPrintable(name + ": " + warnings.Messages().join('\n')));
        }
    }

    void customTagsBecomeKitClassesAndMoreCanBeRegistered() {
        SkinLoader loader;
        std::unique_ptr<QWidget> root(loader.LoadLayout("KitSample", nullptr));
        QVERIFY(root != nullptr);
        QVERIFY(root->findChild<DiskList*>("DiskList") != nullptr);
        QVERIFY(root->findChild<FileTree*>("TypeTree") != nullptr);
        QVERIFY(root->findChild<SkinPicture*>("Logo") != nullptr);
        QCOMPARE(root->findChild<SkinPicture*>("Logo")->Image(),
                 QStringLiteral("file='MessageBox/information.png'"));

        QVERIFY(!IsControlClassRegistered("PreviewPane"));
        RegisterControlClass("PreviewPane", [](QWidget* parent) { return new QLabel(parent); });
        std::unique_ptr<QWidget> made(loader.createWidget("PreviewPane", nullptr, "Pane"));
        QVERIFY(qobject_cast<QLabel*>(made.get()) != nullptr);
        QCOMPARE(made->objectName(), QStringLiteral("Pane"));
    }

    void messageBoxLayoutsHoldEveryControlTheBoxLooksUp() {
        SkinLoader loader;
        for (const MessageBoxLayout& layout : kMessageBoxLayouts) {
            std::unique_ptr<QWidget> root(loader.LoadLayout(layout.layout, nullptr));
            QVERIFY2(root != nullptr, layout.layout);
            for (const char* name : kMessageBoxControls) {
                QVERIFY2(root->findChild<QWidget*>(name) != nullptr,
                         qPrintable(QString("%1 lacks %2").arg(layout.layout, name)));
            }
            QCOMPARE(root->findChild<QWidget*>(kCancelButton) != nullptr, layout.twoButtons);
            const auto* picture = root->findChild<SkinPicture*>(kPicture);
            QVERIFY(picture->Image().contains(QStringLiteral("MessageBox/")));
            QVERIFY2(!LoadSkinPixmapFor(picture).isNull(), layout.layout);
        }
    }

    void everyControlHasAnAccessibleNameAndRole() {
        SkinLoader loader;
        for (const MessageBoxLayout& layout : kMessageBoxLayouts) {
            std::unique_ptr<QWidget> root(loader.LoadLayout(layout.layout, nullptr));
            for (QAbstractButton* button : root->findChildren<QAbstractButton*>()) {
                QAccessibleInterface* face = QAccessible::queryAccessibleInterface(button);
                QCOMPARE(face->role(), QAccessible::PushButton);
                QVERIFY2(!face->text(QAccessible::Name).isEmpty(),
                         qPrintable(button->objectName()));
                QVERIFY(button->focusPolicy() & Qt::TabFocus);
            }
            QAccessibleInterface* picture =
                QAccessible::queryAccessibleInterface(root->findChild<QWidget*>("icon"));
            QCOMPARE(picture->role(), QAccessible::Graphic);
            QVERIFY(!picture->text(QAccessible::Name).isEmpty());
        }
    }

    void languageSectionSetsNamedControlsAndSkipsTheRest() {
        SkinLoader loader;
        std::unique_ptr<QWidget> root(loader.LoadLayout("KitSample", nullptr));
        auto* group = root->findChild<QGroupBox*>("GrpBox");
        group->setEnabled(false);
        auto* tree = root->findChild<FileTree*>("TypeTree");
        auto* node = new QTreeWidgetItem(tree, {"layout text"});
        node->setData(0, FileTree::kNodeNameRole, "NodePhoto");

        const std::map<std::string, std::string> section = {
            {"BtnPlain", "Start"},       {"ChkOne", "Pictures"},
            {"LblTitle", "Tōrvane — Ä"}, {"GrpBox", "Kinds"},
            {"closebtn", "Close"},       {"NoSuchControl", "x"},
            {"NodePhoto", "Pictures"},   {"chkone", "lower case names nothing"}};
        ApplyLanguageSection(root.get(), section);
        QCOMPARE(root->findChild<QPushButton*>("BtnPlain")->text(), QStringLiteral("Start"));
        QCOMPARE(root->findChild<QCheckBox*>("ChkOne")->text(), QStringLiteral("Pictures"));
        QCOMPARE(root->findChild<QLabel*>("LblTitle")->text(), QStringLiteral("Tōrvane — Ä"));
        QCOMPARE(group->title(), QStringLiteral("Kinds"));
        QVERIFY(!group->isEnabled());
        auto* close = root->findChild<QPushButton*>("closebtn");
        QCOMPARE(close->text(), QString());
        QCOMPARE(close->accessibleName(), QStringLiteral("Close"));
        QCOMPARE(node->text(0), QStringLiteral("layout text"));

        ApplyLanguageSection(root.get(), {{"NodePhoto", "Pictures"}, {"GrpBox", "Types"}},
                             LanguageApplyOptions{.treeNodes = true, .enableDisabled = true});
        QCOMPARE(node->text(0), QStringLiteral("Pictures"));
        QCOMPARE(group->title(), QStringLiteral("Types"));
        QVERIFY(!group->isEnabled());
    }

    void languageSwitchAppliesTheWindowsSectionsAgainWithTheirOptions() {
        test::UseTestLanguage("English");
        FramelessWindow window;
        QVERIFY(window.LoadLayout("KitSample"));
        auto* node = new QTreeWidgetItem(window.FindControl<FileTree>("TypeTree"), {"layout node"});
        node->setData(0, FileTree::kNodeNameRole, "NodePhoto");
        auto* group = window.FindControl<QGroupBox>("GrpBox");
        group->setEnabled(false);
        ApplyLanguageSection(&window, std::string("KitSampleWnd"),
                             LanguageApplyOptions{.treeNodes = true, .enableDisabled = true});

        struct Texts {
            const char* language;
            const char* title;
            const char* group;
            const char* node;
            const char* close;
        };
        // Deutsch has no LblTitle: the label shows its layout text again, not the English one.
        const Texts rows[] = {{"Deutsch", "Title", "Arten", "Bilder", "Schließen"},
                              {"English", "Sample", "Kinds", "Pictures", "Close"}};
        for (const Texts& row : rows) {
            LanguageTable::Instance().SetLanguage(row.language);
            ReapplyLanguage();
            QCOMPARE(window.FindControl<QLabel>("LblTitle")->text(), QString::fromUtf8(row.title));
            QCOMPARE(group->title(), QString::fromUtf8(row.group));
            QVERIFY(!group->isEnabled());
            QCOMPARE(node->text(0), QString::fromUtf8(row.node));
            QCOMPARE(window.FindControl("closebtn")->accessibleName(),
                     QString::fromUtf8(row.close));
            QCOMPARE(window.FindControl<QPushButton>("BtnPlain")->text(), QStringLiteral("Plain"));
        }
    }

  private:
    static QPixmap LoadSkinPixmapFor(const SkinPicture* picture) {
        const auto image = ParseImageString(picture->Image());
        return image ? LoadSkinPixmap(image->file, 1.0) : QPixmap();
    }
};

}  // namespace torvane::ui

QTEST_MAIN(torvane::ui::LayoutsTest)
#include "layouts_test.moc"
