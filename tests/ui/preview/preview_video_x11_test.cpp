// Audio and video previews through the real window under an X server: mpv plays a video inside
// the preview pane and is stopped, by its process id, when the next preview begins; players
// this program did not start keep running; a file mpv cannot play brings MSG1207.
#include "main_window_driver.h"
#include "preview_fixture.h"
#include "ui/disk_list/disk_sources.h"
#include "ui/main_window/main_window.h"
#include "ui/main_window/main_window_names.h"
#include "ui/main_window/main_window_texts.h"
#include "ui/preview/media_preview.h"
#include "ui/results/results_page.h"
#include "ui/text/ini_file.h"
#include "ui/text/language_table.h"
#include "ui_test_support.h"

#include <QCheckBox>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

extern char** environ;

namespace torvane::ui {
namespace {

namespace fs = std::filesystem;
using test::PlantedPreviewFile;

const QString kData = QStringLiteral(TORVANE_DATA_DIR);

QByteArray Noise(int size) {
    QByteArray bytes(size, '\0');
    uint32_t state = 12345;
    for (char& byte : bytes) {
        state = state * 1103515245 + 12345;
        byte = static_cast<char>(state >> 24);
    }
    return bytes;
}

bool Runs(pid_t pid) {
    int status = 0;
    return pid > 0 && ::waitpid(pid, &status, WNOHANG) == 0;
}

// A process of someone else's: the test starts it, the program must leave it alone. It ends
// with the test, whatever the test's outcome.
class ForeignProcess {
  public:
    explicit ForeignProcess(std::vector<std::string> arguments) {
        std::vector<char*> argv;
        for (std::string& argument : arguments) {
            argv.push_back(argument.data());
        }
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        if (::posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
            pid_ = 0;
        }
        posix_spawn_file_actions_destroy(&actions);
    }
    ~ForeignProcess() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
    }
    ForeignProcess(const ForeignProcess&) = delete;
    ForeignProcess& operator=(const ForeignProcess&) = delete;
    bool Runs() const { return torvane::ui::Runs(pid_); }

  private:
    pid_t pid_ = 0;
};

QStringList CommandLine(pid_t pid) {
    QFile file(QStringLiteral("/proc/%1/cmdline").arg(pid));
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    QStringList arguments = QString::fromLocal8Bit(file.readAll()).split(QChar(0));
    arguments.removeAll(QString());
    return arguments;
}

}  // namespace

class PreviewVideoTest : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase() {
        test::UseLanguageFiles(kData + "/config.ini", kData + "/Languages", "English");
        // No sound card here; the video plays until it is stopped.
        QCOMPARE(WriteIniValue(LanguageTable::Instance().ConfigFile(), "Preview", "PlayerArguments",
                               "--vo=x11 --ao=null --loop=inf"),
                 0);
        files_ = {{"clip.mp4", test::SampleBytes("clip.mp4")},
                  {"noise.avi", Noise(6000)},
                  {"notes.txt", QByteArray(2000, 'n')}};
        QVERIFY(!files_[0].bytes.isEmpty());
        const QString image = work_.filePath("video.img");
        QString error;
        QVERIFY2(test::BuildPreviewImage(image, 40, files_, &error), qPrintable(error));
        under_ = std::make_unique<test::MainWindowUnderTest>(work_.filePath("window"),
                                                             QStringList{image});
        QVERIFY(test::ScanForPreviews(under_->Window(), false));
    }

    void aVideoPlaysInThePaneUntilTheNextPreviewStopsIt() {
        CMainWnd& window = under_->Window();
        QTextEdit* pane = window.Results()->PreviewPane();
        const QString clip = QStringLiteral(TORVANE_SAMPLE_DIR "/clip.mp4");
        const ForeignProcess foreignPlayer(
            {"mpv", "--vo=null", "--ao=null", "--loop=inf", clip.toStdString()});
        const ForeignProcess foreignSleep({"sleep", "60"});
        QVERIFY(foreignPlayer.Runs() && foreignSleep.Runs());

        test::MessageBoxAnswers answers;
        QVERIFY(test::SelectFoundFile(window, "mp4", files_[0].bytes.size()));
        MediaPreview* media = window.Media();
        QVERIFY(media != nullptr);
        const pid_t player = media->PlayerPid();
        QVERIFY(Runs(player));
        // Inside the pane: a native window over its viewport, handed to mpv.
        QWidget* surface = media->VideoSurface();
        QVERIFY(surface != nullptr);
        QCOMPARE(surface->parentWidget(), pane->viewport());
        QCOMPARE(surface->size(), pane->viewport()->size());
        // Read once the process has its own image (a moment after the spawn returned).
        QStringList arguments;
        QVERIFY(QTest::qWaitFor(
            [&] {
                arguments = CommandLine(player);
                return !arguments.isEmpty();
            },
            5000));
        QVERIFY2(arguments.contains(QStringLiteral("--wid=%1").arg(surface->winId())),
                 qPrintable(arguments.join(' ')));
        QCOMPARE(arguments.last(),
                 QString::fromStdString((under_->ScanLogRoot() / ".tmp.avi").string()));
        // Playback began: no MSG1207 while it plays.
        QTest::qWait(2000);
        QVERIFY(Runs(player));
        QCOMPARE(answers.Texts(), QStringList());

        QVERIFY(test::SelectFoundFile(window, "txt", files_[2].bytes.size()));
        QVERIFY(!Runs(player));
        QVERIFY(media->VideoSurface() == nullptr);
        QVERIFY(!fs::exists(under_->ScanLogRoot() / ".tmp.avi"));
        QVERIFY(pane->toPlainText().startsWith(QString(1024, 'n')));
        QVERIFY(foreignPlayer.Runs());
        QVERIFY(foreignSleep.Runs());
    }

    void aFileThePlayerCannotPlayBringsItsMessage() {
        CMainWnd& window = under_->Window();
        test::MessageBoxAnswers answers;
        QVERIFY(test::SelectFoundFile(window, "avi", files_[1].bytes.size()));
        QVERIFY(QTest::qWaitFor([&] { return !answers.Texts().isEmpty(); }, 20000));
        QCOMPARE(answers.Texts(), QStringList{Message("MSG1207")});
    }

    void cleanupTestCase() { under_.reset(); }

  private:
    QTemporaryDir work_;
    std::vector<PlantedPreviewFile> files_;
    std::unique_ptr<test::MainWindowUnderTest> under_;
};

}  // namespace torvane::ui

QTEST_MAIN(torvane::ui::PreviewVideoTest)
#include "preview_video_x11_test.moc"
