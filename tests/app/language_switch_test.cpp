// A language switch at run time re-texts the open windows: the main window, message boxes loaded
// from their real layouts, and Qt's own texts, with the shipped language files.
#include "ui/kit/language_switch.h"
#include "ui/disk_list/disk_sources.h"
#include "ui/kit/control_text.h"
#include "ui/kit/skin_loader.h"
#include "ui/main_window/assist_menu.h"
#include "ui/main_window/main_window.h"
#include "ui/message_box/message_box.h"
#include "ui/text/language_table.h"
#include "ui_test_support.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <memory>
#include <vector>

namespace torvane::ui {
namespace {

const QString kData = QStringLiteral(TORVANE_DATA_DIR);

QString Text(const std::string& section, const std::string& key) {
    TextSection& texts = LanguageTable::Instance().GetSection(section);
    return QString::fromStdString(LanguageTable::LookUp(texts, key));
}

// Control name -> text of a layout as the designer wrote it.
QMap<QString, QString> LayoutTexts(const QString& layout) {
    SkinLoader loader;
    std::unique_ptr<QWidget> root(loader.LoadLayout(layout, nullptr));
    QMap<QString, QString> texts;
    if (root == nullptr) {
        return texts;
    }
    for (const QWidget* control : root->findChildren<QWidget*>()) {
        if (!control->objectName().isEmpty()) {
            texts.insert(control->objectName(), ControlText(control));
        }
    }
    return texts;
}

struct OpenBox {
    MessageBoxLayout layout;
    std::unique_ptr<CMessageBox> box;
    QMap<QString, QString> layoutTexts;
};

// Every control of the box's layout shows the text of the last of its sections that has its
// key, else its layout text; the title is the kind's title message.
void CheckBox(const OpenBox& open) {
    std::vector<std::string> sections = {"MessageBox"};
    if (open.layout.ownSection != nullptr) {
        sections.insert(sections.begin(), open.layout.ownSection);
    }
    int keyed = 0;
    for (auto it = open.layoutTexts.begin(); it != open.layoutTexts.end(); ++it) {
        const QString& name = it.key();
        if (name == kTitleLabel || name == kMessageLabel) {
            continue;
        }
        QString expected = it.value();
        for (const std::string& section : sections) {
            const TextSection& texts = LanguageTable::Instance().GetSection(section);
            if (const auto found = texts.find(name.toStdString()); found != texts.end()) {
                expected = QString::fromStdString(found->second);
                ++keyed;
                break;
            }
        }
        QWidget* control = open.box->FindControl(name);
        QVERIFY2(control != nullptr, qPrintable(name));
        QCOMPARE(ControlText(control), expected);
    }
    QVERIFY2(keyed >= 2, open.layout.layout);
    const QString title = Text("Messages", open.layout.titleKey);
    QVERIFY(!title.isEmpty());
    QCOMPARE(ControlText(open.box->FindControl(kTitleLabel)), title);
    QCOMPARE(open.box->windowTitle(), title);
    QCOMPARE(ControlText(open.box->FindControl(kMessageLabel)), QStringLiteral("Text"));
}

// Texts of the window's own section and texts it puts together from "Messages".
void CheckMainWindow(const CMainWnd& window) {
    const std::pair<const char*, QString> controls[] = {
        {"LblProductName", Text("Messages", "MSG1209")},
        {"MainTitle", Text("MainWnd", "MainTitle")},
        {"TabRecover", Text("MainWnd", "TabRecover")},
        {"ChkPhoto", Text("Messages", "MSG1221")},
        {"BtnStart", Text("Messages", "MSG1219")},
    };
    for (const auto& [name, expected] : controls) {
        QVERIFY2(!expected.isEmpty(), name);
        QCOMPARE(ControlText(window.FindControl(name)), expected);
    }
}

}  // namespace

class LanguageSwitchTest : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase() {
        test::UseLanguageFiles(kData + "/config.ini", kData + "/Languages", "English");
        ReapplyLanguage();
    }

    void openWindowsTakeTheTextsOfEachNewLanguage() {
        MainWindowOptions options;
        options.makeWatcher = [] { return std::make_unique<DeviceWatcher>(); };
        CMainWnd main(std::move(options));
        main.show();
        std::vector<OpenBox> boxes;
        for (int kind = 0; kind < static_cast<int>(kMessageBoxLayouts.size()); ++kind) {
            OpenBox open{kMessageBoxLayouts[static_cast<size_t>(kind)],
                         std::make_unique<CMessageBox>(kind),
                         {}};
            open.layoutTexts = LayoutTexts(open.layout.layout);
            QVERIFY(!open.layoutTexts.isEmpty());
            QVERIFY(open.box->Prepare(&main, "Text", 400, 160));
            open.box->setWindowModality(Qt::NonModal);
            open.box->show();
            QVERIFY(QTest::qWaitForWindowExposed(open.box.get()));
            boxes.push_back(std::move(open));
        }
        QDialogButtonBox qtButtons(QDialogButtonBox::Cancel);
        qtButtons.show();

        const std::pair<const char*, const char*> languages[] = {
            {"English", "Cancel"}, {"Deutsch", "Abbrechen"}, {"English", "Cancel"}};
        for (const auto& [language, qtCancel] : languages) {
            // The language entry of the assistant menu.
            QTest::mouseClick(main.FindControl<QPushButton>("BtnAssist"), Qt::LeftButton);
            auto* menu = main.findChild<AssistMenu*>();
            QVERIFY(menu != nullptr && menu->isVisible());
            QTest::mouseClick(menu->LanguageEntry(language), Qt::LeftButton);
            QCOMPARE(LanguageTable::Instance().CurrentLanguage(), std::string(language));
            QTRY_VERIFY(main.findChild<AssistMenu*>() == nullptr);
            // Qt's widgets retranslate on the LanguageChange event the translator change posts.
            QCoreApplication::sendPostedEvents();

            CheckMainWindow(main);
            for (const OpenBox& open : boxes) {
                CheckBox(open);
            }
            QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"),
                     QString::fromUtf8(qtCancel));
            QCOMPARE(qtButtons.button(QDialogButtonBox::Cancel)->text().remove('&'),
                     QString::fromUtf8(qtCancel));
        }
    }
};

}  // namespace torvane::ui

QTEST_MAIN(torvane::ui::LanguageSwitchTest)
#include "language_switch_test.moc"
