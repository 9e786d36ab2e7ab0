// Test-support driver of the window screenshots and the screen-reader walk.
//   torvane_ui_screenshots shoot DATA_DIR OUT_DIR LANGUAGE SCALE_NAME
//                                    each window as a PNG in OUT_DIR, with the texts of the
//                                    shipped files DATA_DIR/config.ini and DATA_DIR/Languages
//   torvane_ui_screenshots check OUT_DIR COUNT                 the PNGs are there and not blank
//   torvane_ui_screenshots answer KIND                          one message box, run modally;
//                                                               exits with its answer
// "answer" takes its texts from the test language files.
#include "ui/message_box/message_box.h"
#include "ui/text/language_table.h"
#include "ui_test_support.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPixmap>
#include <QSet>
#include <QTest>

#include <cstdio>

namespace torvane::ui {
namespace {

constexpr const char* kKindNames[] = {"Error", "Confirm", "Information", "Warning", "Question"};

// A message each kind shows in the program; the confirmation is one of the longest.
QString SampleText(int kind) {
    constexpr const char* kKeys[] = {"MSG0504", "MSG0805", "MSG0505", "MSG0216", "MSG1206"};
    TextSection& messages = LanguageTable::Instance().GetSection("Messages");
    return QString::fromStdString(LanguageTable::LookUp(messages, kKeys[kind]));
}

int Shoot(const QString& data, const QString& folder, const QString& language,
          const QString& scaleName) {
    test::UseLanguageFiles(data + "/config.ini", data + "/Languages", language);
    QDir().mkpath(folder);
    int failures = 0;
    for (int kind = 0; kind < 5; ++kind) {
        CMessageBox box(kind);
        if (!box.Prepare(nullptr, SampleText(kind), 400, 160)) {
            ++failures;
            continue;
        }
        box.show();
        if (!QTest::qWaitForWindowExposed(&box)) {
            ++failures;
            continue;
        }
        QTest::qWait(50);
        const QString name =
            QString("MessageBox_%1-%2-%3.png").arg(kKindNames[kind], language, scaleName);
        if (!box.grab().save(QDir(folder).filePath(name))) {
            ++failures;
        }
        box.done(CPopUpWnd::kResultCancel);
    }
    return failures == 0 ? 0 : 1;
}

// A screenshot is blank when it has almost one colour; text and pictures bring many.
int Check(const QString& folder, int expected) {
    const QStringList files = QDir(folder).entryList({"*.png"}, QDir::Files, QDir::Name);
    int failures = 0;
    for (const QString& file : files) {
        const QImage image(QDir(folder).filePath(file));
        QSet<QRgb> colours;
        for (int y = 0; y < image.height(); y += 2) {
            for (int x = 0; x < image.width(); x += 2) {
                colours.insert(image.pixel(x, y));
            }
        }
        if (image.isNull() || image.width() < 400 || image.height() < 160 || colours.size() < 16) {
            std::fprintf(stderr, "blank or too small: %s (%d colours)\n", qPrintable(file),
                         static_cast<int>(colours.size()));
            ++failures;
        }
    }
    if (files.size() != expected) {
        std::fprintf(stderr, "expected %d screenshots in %s, found %d\n", expected,
                     qPrintable(folder), static_cast<int>(files.size()));
        ++failures;
    }
    return failures == 0 ? 0 : 1;
}

}  // namespace
}  // namespace torvane::ui

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    using namespace torvane::ui;
    if (args.size() == 5 && args[0] == "shoot") {
        return Shoot(args[1], args[2], args[3], args[4]);
    }
    if (args.size() == 3 && args[0] == "check") {
        return Check(args[1], args[2].toInt());
    }
    if (args.size() == 2 && args[0] == "answer") {
        test::UseTestLanguage("English");
        return ShowMessage(args[1].toInt(), nullptr, SampleText(args[1].toInt()));
    }
    std::fprintf(stderr,
                 "usage: torvane_ui_screenshots shoot DATA_DIR OUT_DIR LANGUAGE SCALE | "
                 "check DIR COUNT | answer KIND\n");
    return 2;
}
