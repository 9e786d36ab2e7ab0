// The preview through the real main window, offscreen: a FAT image made at test time holds
// pictures of every format Qt reads, a text, a file without extension, a broken picture and a
// large file; a quick scan lists them and selecting each previews it in the pane.
#include "main_window_driver.h"
#include "platform/player_processes.h"
#include "preview/document_view.h"
#include "preview/preview_text.h"
#include "preview_fixture.h"
#include "results/type_selection.h"
#include "ui/disk_list/disk_sources.h"
#include "ui/kit/control_text.h"
#include "ui/main_window/main_window.h"
#include "ui/main_window/main_window_texts.h"
#include "ui/message_box/message_box.h"
#include "ui/preview/preview_pane.h"
#include "ui/preview/preview_process_wnd.h"
#include "ui/results/results_page.h"
#include "ui/results/results_page_layout.h"
#include "ui/text/ini_file.h"
#include "ui/text/language_table.h"
#include "ui_test_support.h"

#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <QTimer>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <memory>

extern char** environ;

namespace torvane::ui {
namespace {

namespace fs = std::filesystem;
using test::PlantedPreviewFile;

const QString kData = QStringLiteral(TORVANE_DATA_DIR);
constexpr int kPictureWidth = 40;
constexpr int kPictureHeight = 30;
constexpr const char* kPictureFormats[] = {"png", "jpg", "bmp", "tiff", "webp", "ico", "tga"};

// Documents of each view, shown as the text their view makes of them.
constexpr const char* kDocumentSamples[] = {"writer.docx",  "writer.odt",   "calc.xlsx",
                                            "impress.pptx", "document.doc", "workbook.xls",
                                            "slides.ppt",   "document.pdf"};

// A text as the pane's plain text gives it back: every line break a paragraph's end, the
// no-break space a space.
QString AsPaneText(QString text) {
    return text.replace("\r\n", "\n").replace('\r', '\n').replace(QChar(0xA0), ' ');
}

QByteArray TextWithZeros() {
    QByteArray bytes(3000, 'x');
    for (int i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<char>('a' + i % 26);
    }
    bytes[0] = bytes[1500] = bytes[2999] = '\0';
    return bytes;
}

QByteArray BrokenJpeg() {
    QByteArray bytes = QByteArray::fromHex("ffd8ffe000104a46494600010100000100010000");
    bytes.append(QByteArray(2000, '\x5a'));
    return bytes;
}

QByteArray NoExtension() {
    QByteArray bytes;
    for (int i = 0; i < 700; ++i) {
        bytes.append(static_cast<char>(i % 251));
    }
    return bytes;
}

// Large enough that the extraction is still running when the test answers the pop-up.
QByteArray LargeArchive() {
    QByteArray bytes(48 << 20, '\0');
    for (int i = 0; i < bytes.size(); i += 4096) {
        bytes[i] = static_cast<char>(i >> 12);
    }
    return bytes;
}

std::vector<PlantedPreviewFile> PlantedFiles() {
    std::vector<PlantedPreviewFile> files;
    for (const char* format : kPictureFormats) {
        files.push_back({QStringLiteral("picture.%1").arg(format),
                         test::PictureBytes(format, kPictureWidth, kPictureHeight)});
    }
    files.push_back({"large.png", test::PictureBytes("png", 2400, 1800)});
    files.push_back({"notes.txt", TextWithZeros()});
    files.push_back({"README", NoExtension()});
    files.push_back({"broken.jpg", BrokenJpeg()});
    files.push_back({"large.iso", LargeArchive()});
    files.push_back({"Album/Trip/view.png", test::PictureBytes("png", 20, 20)});
    for (const char* sample : kDocumentSamples) {
        files.push_back({sample, test::SampleBytes(sample)});
    }
    files.push_back({"broken.pdf", test::SampleBytes("document.pdf").left(1500)});
    return files;
}

const PlantedPreviewFile& Planted(const std::vector<PlantedPreviewFile>& files,
                                  const QString& name) {
    for (const PlantedPreviewFile& file : files) {
        if (file.name == name) {
            return file;
        }
    }
    qFatal("no planted file %s", qPrintable(name));
}

std::string KeyOf(const QString& name) {
    return TypeMapKey(name.toStdString());
}

// The hidden preview files left in the scan-log root.
QStringList PreviewFilesLeft(const fs::path& root) {
    QStringList left;
    if (fs::exists(root)) {
        for (const auto& entry : fs::directory_iterator(root)) {
            const std::string name = entry.path().filename().string();
            if (entry.is_regular_file() && name.starts_with(".") && !name.ends_with(".lock")) {
                left.append(QString::fromStdString(name));
            }
        }
    }
    return left;
}

// A player of this program's that takes its time to stop (it ignores SIGTERM): the next
// preview's worker waits for it before extracting, which gives the test time to cancel.
pid_t StartStubbornPlayer() {
    char shell[] = "sh";
    char command[] = "-c";
    char script[] = "trap '' TERM; exec sleep 60";
    char* arguments[] = {shell, command, script, nullptr};
    pid_t pid = 0;
    if (::posix_spawnp(&pid, shell, nullptr, nullptr, arguments, environ) != 0) {
        return 0;
    }
    RegisterPlayerProcess(pid);
    return pid;
}

// Clicks the pop-up's cancel button as soon as it shows, and notes its texts then.
class CancelClicker : public QObject {
  public:
    CancelClicker() {
        connect(&poll_, &QTimer::timeout, this, [this] {
            auto* popup = qobject_cast<CPreviewProcessWnd*>(QApplication::activeModalWidget());
            if (popup == nullptr || clicked_) {
                return;
            }
            clicked_ = true;
            fileName = ControlText(popup->FindControl("FileName"));
            stage = ControlText(popup->FindControl("stage"));
            popup->FindControl<QPushButton>("cancelbtn")->click();
        });
        poll_.start(1);
    }
    QString fileName;
    QString stage;

  private:
    QTimer poll_;
    bool clicked_ = false;
};

}  // namespace

class PreviewWindowTest : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase() {
        test::UseLanguageFiles(kData + "/config.ini", kData + "/Languages", "English");
        // No display and no sound card here: mpv plays into nothing.
        QCOMPARE(WriteIniValue(LanguageTable::Instance().ConfigFile(), "Preview", "PlayerArguments",
                               "--vo=null --ao=null"),
                 0);
        files_ = PlantedFiles();
        image_ = work_.filePath("preview.img");
        QString error;
        QVERIFY2(test::BuildPreviewImage(image_, 96, files_, &error), qPrintable(error));
        under_ = std::make_unique<test::MainWindowUnderTest>(work_.filePath("window"),
                                                             QStringList{image_});
        CMainWnd& window = under_->Window();
        // No category chosen: every type of the five category lists, WebP too.
        QVERIFY(test::ScanForPreviews(window, false));
        pane_ = window.Results()->PreviewPane();
        QVERIFY(pane_ != nullptr);
        QVERIFY(pane_->isReadOnly());
    }

    void picturesOfEveryFormatQtReadsAreShownInThePane_data() {
        QTest::addColumn<QString>("name");
        for (const char* format : kPictureFormats) {
            QTest::newRow(format) << QStringLiteral("picture.%1").arg(format);
        }
    }
    void picturesOfEveryFormatQtReadsAreShownInThePane() {
        QFETCH(QString, name);
        const PlantedPreviewFile& file = Planted(files_, name);
        QVERIFY(test::SelectFoundFile(Window(), KeyOf(name).c_str(), file.bytes.size()));
        const std::vector<test::PaneImage> pictures = test::PicturesInPane(pane_);
        QCOMPARE(pictures.size(), size_t{1});
        QCOMPARE(pictures[0].image.size(), QSize(kPictureWidth, kPictureHeight));
        QCOMPARE(pictures[0].shown, QSizeF(kPictureWidth, kPictureHeight));
        QCOMPARE(pane_->document()->begin().blockFormat().alignment() & Qt::AlignHorizontal_Mask,
                 Qt::AlignHCenter);
        // The picture's preview file goes once it is shown.
        QCOMPARE(PreviewFilesLeft(under_->ScanLogRoot()), QStringList());
    }

    void aLargePictureIsScaledDownToFitThePane() {
        const PlantedPreviewFile& file = Planted(files_, "large.png");
        QVERIFY(test::SelectFoundFile(Window(), "png", file.bytes.size()));
        const std::vector<test::PaneImage> pictures = test::PicturesInPane(pane_);
        QCOMPARE(pictures.size(), size_t{1});
        QCOMPARE(pictures[0].image.size(), QSize(2400, 1800));
        const QSizeF shown = pictures[0].shown;
        QVERIFY(shown.width() <= pane_->viewport()->width());
        QVERIFY(shown.height() <= pane_->viewport()->height());
        QVERIFY(shown.width() >= 0.9 * std::min(pane_->viewport()->width() - 16.0,
                                                (pane_->viewport()->height() - 16.0) * 4 / 3));
        QCOMPARE(qRound(shown.width() * 3), qRound(shown.height() * 4));
    }

    void aTextIsShownAsItsBytesWithABreakAfterEveryKilobyte() {
        const QByteArray bytes = Planted(files_, "notes.txt").bytes;
        QVERIFY(test::SelectFoundFile(Window(), "txt", bytes.size()));
        QString expected = QString::fromLatin1(bytes);
        expected.replace(QChar(0), QChar('.'));
        const QStringList lines = pane_->toPlainText().split('\n');
        QVERIFY2(lines.size() >= 3, qPrintable(pane_->toPlainText().left(80)));
        QCOMPARE(lines[0], expected.mid(0, 1024));
        QCOMPARE(lines[1], expected.mid(1024, 1024));
        QCOMPARE(lines[2], expected.mid(2048));
        for (qsizetype i = 3; i < lines.size(); ++i) {
            QVERIFY(lines[i].isEmpty());
        }
        QCOMPARE(pane_->document()->begin().blockFormat().alignment() & Qt::AlignHorizontal_Mask,
                 Qt::AlignLeft);
        QVERIFY(test::PicturesInPane(pane_).empty());
    }

    void aFileWithoutExtensionIsShownFromTheBuffer() {
        // The other files are searched with every category chosen.
        test::MainWindowUnderTest other(work_.filePath("other"), {image_});
        QVERIFY(test::ScanForPreviews(other.Window(), true));
        QTextEdit* pane = other.Window().Results()->PreviewPane();
        const QByteArray bytes = Planted(files_, "README").bytes;
        QVERIFY(test::SelectFoundFile(other.Window(), std::string(kUnknownExtension).c_str(),
                                      bytes.size()));
        QString expected = preview::BytesToPreviewText(std::span<const uint8_t>(
            reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size())));
        QCOMPARE(pane->toPlainText(), AsPaneText(expected) + "\n");
        QCOMPARE(PreviewFilesLeft(other.ScanLogRoot()), QStringList());
    }

    void aPictureThatDoesNotDecodeShowsTheNotice() {
        const QByteArray bytes = Planted(files_, "broken.jpg").bytes;
        QVERIFY(test::SelectFoundFile(Window(), "jpg", bytes.size()));
        QCOMPARE(pane_->toPlainText().trimmed(), Message("MSG0905"));
        QVERIFY(test::PicturesInPane(pane_).empty());
        const QTextBlockFormat format = pane_->document()->begin().blockFormat();
        QCOMPARE(format.alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
        QCOMPARE(format.lineHeightType(), int(QTextBlockFormat::MinimumHeight));
        QCOMPARE(format.lineHeight(), kNoticeLineSpacing * pane_->logicalDpiY() / 1440.0);
    }

    void aFolderShowsItsNoticeInsteadOfAPreview() {
        QVERIFY(test::SelectListedFolder(Window(), "Album", "Trip"));
        QCOMPARE(pane_->toPlainText().trimmed(), Message("MSG0904"));
        QVERIFY(test::PicturesInPane(pane_).empty());
        const QTextBlockFormat format = pane_->document()->begin().blockFormat();
        QCOMPARE(format.alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
        QCOMPARE(format.lineHeightType(), int(QTextBlockFormat::MinimumHeight));
        QCOMPARE(format.lineHeight(), kNoticeLineSpacing * pane_->logicalDpiY() / 1440.0);
        auto* views = Window().findChild<QTabWidget*>(kViewsName);
        views->setCurrentWidget(views->findChild<QWidget*>(kTypeViewName));
    }

    void aTextIsInsertedAsPlainTextWithoutLinks() {
        pane_->clear();
        ShowTextInPane(pane_, kNoticeLineSpacing, "http://example.com <b>x</b>", Qt::AlignHCenter);
        ShowTextInPane(pane_, 0, QString(), Qt::AlignLeft);  // nothing for an empty text
        QCOMPARE(pane_->toPlainText(), QStringLiteral("http://example.com <b>x</b>\n"));
        QVERIFY(!pane_->document()->begin().begin().fragment().charFormat().isAnchor());
    }

    void documentsAreShownAsTheTextOfTheirView_data() {
        QTest::addColumn<QString>("name");
        for (const char* sample : kDocumentSamples) {
            if (!QString(sample).endsWith(".pdf")) {
                QTest::newRow(sample) << sample;
            }
        }
    }
    void documentsAreShownAsTheTextOfTheirView() {
        QFETCH(QString, name);
        const PlantedPreviewFile& file = Planted(files_, name);
        // What the view makes of the committed sample itself.
        const std::string extension = KeyOf(name);
        QTemporaryDir scratch;
        const auto view =
            preview::CreateDocumentView(extension, {.dataFolder = scratch.path().toStdString()});
        QVERIFY(view != nullptr);
        QString expected;
        QCOMPARE(view->Convert(QStringLiteral(TORVANE_SAMPLE_DIR "/%1").arg(name).toStdString(),
                               &expected),
                 0);
        QVERIFY(!expected.isEmpty());

        QVERIFY(test::SelectFoundFile(Window(), extension.c_str(), file.bytes.size()));
        QCOMPARE(pane_->toPlainText(), AsPaneText(expected) + "\n");
        QCOMPARE(PreviewFilesLeft(under_->ScanLogRoot()), QStringList());
    }

    void aPdfIsShownAsItsFirstPageAndOneThatCannotBeRenderedAsItsBytes() {
        const PlantedPreviewFile& pdf = Planted(files_, "document.pdf");
        QVERIFY(test::SelectFoundFile(Window(), "pdf", pdf.bytes.size()));
        const std::vector<test::PaneImage> pictures = test::PicturesInPane(pane_);
        QCOMPARE(pictures.size(), size_t{1});
        QVERIFY(pictures[0].image.width() > 100 && pictures[0].image.height() > 100);
        QVERIFY(pictures[0].shown.width() <= pane_->viewport()->width());
        // The page's picture stays until the next picture replaces it; the PDF's copy goes.
        QCOMPARE(PreviewFilesLeft(under_->ScanLogRoot()), QStringList{".tmp.jpg"});

        const QByteArray broken = Planted(files_, "broken.pdf").bytes;
        QVERIFY(test::SelectFoundFile(Window(), "pdf", broken.size()));
        QVERIFY(test::PicturesInPane(pane_).empty());
        QCOMPARE(
            pane_->toPlainText(),
            AsPaneText(preview::BytesToPreviewText(std::span<const uint8_t>(
                reinterpret_cast<const uint8_t*>(broken.constData()), size_t(broken.size())))) +
                "\n");
    }

    void cancellingTheExtractionAsksAndOkShowsNothing() {
        const PlantedPreviewFile& file = Planted(files_, "large.iso");
        const pid_t player = StartStubbornPlayer();
        QVERIFY(player > 0);
        test::MessageBoxAnswers answers({1});
        CancelClicker clicker;
        QVERIFY(test::SelectFoundFile(Window(), "iso", file.bytes.size()));
        QCOMPARE(answers.Texts(), QStringList{Message("MSG0903")});
        // The worker stopped the player first, with SIGKILL after its grace time.
        int status = 0;
        QCOMPARE(::waitpid(player, &status, WNOHANG), -1);
        QVERIFY(clicker.fileName.endsWith("arge.iso"));
        QCOMPARE(clicker.stage, Message("MSG0902") + ' ' + clicker.fileName);
        QCOMPARE(pane_->toPlainText(), QString());
        // The engine removed the part it had written.
        QCOMPARE(PreviewFilesLeft(under_->ScanLogRoot()).filter("arge.iso"), QStringList());
    }

    void cancellingTheExtractionAndAnsweringNoLetsItFinish() {
        const PlantedPreviewFile& file = Planted(files_, "large.iso");
        const pid_t player = StartStubbornPlayer();
        QVERIFY(player > 0);
        test::MessageBoxAnswers answers({2});
        CancelClicker clicker;
        QVERIFY(test::SelectFoundFile(Window(), "iso", file.bytes.size()));
        QCOMPARE(answers.Texts(), QStringList{Message("MSG0903")});
        // The archive view's listing, made on the worker, begins at its line of dashes.
        QVERIFY2(pane_->toPlainText().startsWith(QString(19, '-')),
                 qPrintable(pane_->toPlainText().left(80)));
        QCOMPARE(PreviewFilesLeft(under_->ScanLogRoot()).filter("arge.iso"), QStringList());
    }

    void cleanupTestCase() { under_.reset(); }

  private:
    CMainWnd& Window() { return under_->Window(); }

    QTemporaryDir work_;
    QString image_;
    std::vector<PlantedPreviewFile> files_;
    std::unique_ptr<test::MainWindowUnderTest> under_;
    QTextEdit* pane_ = nullptr;
};

}  // namespace torvane::ui

QTEST_MAIN(torvane::ui::PreviewWindowTest)
#include "preview_window_test.moc"
