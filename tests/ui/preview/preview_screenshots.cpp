// Screenshots of the preview, driven through the real window on an image made here:
//   torvane_preview_screenshots DATA_DIR OUT_DIR LANGUAGE SCALE_NAME
// with the texts of the shipped files. The preview pop-up while it extracts, then the results
// page's pane showing a picture, a text, a document's text, a PDF's first page, an archive's
// listing, the notice of a folder and that of a broken picture.
// scripts/screenshots.sh runs it.
#include "main_window_driver.h"
#include "platform/player_processes.h"
#include "preview_fixture.h"
#include "screen_shooter.h"
#include "ui/disk_list/disk_sources.h"
#include "ui/kit/control_text.h"
#include "ui/main_window/main_window.h"
#include "ui/main_window/main_window_names.h"
#include "ui/message_box/message_box.h"
#include "ui/preview/preview_process_wnd.h"
#include "ui/results/results_page.h"
#include "ui_test_support.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cstdio>

namespace torvane::ui {
namespace {

using test::Shooter;

QByteArray Text() {
    QByteArray bytes;
    while (bytes.size() < 3000) {
        bytes.append(
            "Recovered notes, line by line: the preview shows the first bytes of a file. ");
    }
    bytes.truncate(3000);
    return bytes;
}

int Run(const QString& data, const QString& folder, const QString& language, const QString& scale) {
    test::UseLanguageFiles(data + "/config.ini", data + "/Languages", language);
    QDir().mkpath(folder);
    QTemporaryDir work;
    Shooter shooter(folder, language + "-" + scale);
    const QByteArray picture = test::PictureBytes("png", 480, 320);
    const QByteArray text = Text();
    const QByteArray broken = QByteArray::fromHex("ffd8ffe000104a464946") + QByteArray(900, 'z');
    const QByteArray large(40 << 20, '\x11');
    const QByteArray document = test::SampleBytes("writer.docx");
    const QByteArray pdf = test::SampleBytes("document.pdf");
    QString error;
    const QByteArray archive = test::ArchiveBytes(
        "zip",
        {{"notes.txt", text}, {"Holiday/picture.png", picture}, {"Holiday/broken.jpg", broken}},
        &error);
    const QString image = work.filePath("preview.img");
    if (archive.isEmpty() ||
        !test::BuildPreviewImage(image, 64,
                                 {{"picture.png", picture},
                                  {"notes.txt", text},
                                  {"broken.jpg", broken},
                                  {"large.iso", large},
                                  {"writer.docx", document},
                                  {"document.pdf", pdf},
                                  {"holiday.zip", archive},
                                  {"Album/Trip/view.png", test::PictureBytes("png", 20, 20)}},
                                 &error)) {
        shooter.Fail(qPrintable(error));
        return 1;
    }
    test::MainWindowUnderTest under(work.filePath("window"), {image});
    CMainWnd& window = under.Window();
    if (!test::ScanForPreviews(window, false)) {
        shooter.Fail("the scan did not reach the results page");
        return 1;
    }

    // The pop-up mid-work: once it shows progress, the cancel question holds its worker still
    // while the pop-up is taken; the question is then answered No and the extraction ends.
    bool shot = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* box = qobject_cast<CMessageBox*>(modal)) {
            if (auto* popup = qobject_cast<CPreviewProcessWnd*>(box->parentWidget())) {
                shooter.Shoot(*popup, "PreviewProcessWnd");
            } else {
                shooter.Fail("the question has no pop-up under it");
            }
            shot = true;
            box->FindControl<QPushButton>("closebtn")->click();
            return;
        }
        auto* popup = qobject_cast<CPreviewProcessWnd*>(modal);
        if (popup != nullptr && !shot && !popup->property("asked").toBool() &&
            ControlText(popup->FindControl("percent"))
                .contains(QRegularExpression("\\b[1-9]\\d?%"))) {
            popup->setProperty("asked", true);
            // Later: the question's own loop must not run inside this timer's call.
            QTimer::singleShot(0, popup->FindControl<QPushButton>("cancelbtn"),
                               &QPushButton::click);
        }
    });
    poll.start(1);
    if (!test::SelectFoundFile(window, "iso", large.size()) || !shot) {
        shooter.Fail("the preview pop-up was not taken");
    }
    poll.stop();

    struct Pane {
        const char* name;
        const char* typeKey;
        qsizetype size;
    };
    const Pane panes[] = {{"Preview_Picture", "png", picture.size()},
                          {"Preview_Text", "txt", text.size()},
                          {"Preview_Document", "doc", document.size()},
                          {"Preview_Pdf", "pdf", pdf.size()},
                          {"Preview_Archive", "zip", archive.size()},
                          {"Preview_BrokenPicture", "jpg", broken.size()}};
    for (const Pane& pane : panes) {
        if (!test::SelectFoundFile(window, pane.typeKey, pane.size)) {
            shooter.Fail(pane.name);
            continue;
        }
        shooter.Shoot(window, pane.name);
    }
    if (test::SelectListedFolder(window, "Album", "Trip")) {
        shooter.Shoot(window, "Preview_Folder");
    } else {
        shooter.Fail("no folder to select");
    }
    return shooter.Failures() == 0 ? 0 : 1;
}

}  // namespace
}  // namespace torvane::ui

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() != 4) {
        std::fprintf(stderr,
                     "usage: torvane_preview_screenshots DATA_DIR OUT_DIR LANGUAGE SCALE\n");
        return 2;
    }
    return torvane::ui::Run(args[0], args[1], args[2], args[3]);
}
