// torvane: the desktop program. Start-up order: crash report, one instance, picture readers,
// texts, window, event loop, then the shell's tidy-up. Every path ends with status 0.
#include <QApplication>
#include <QIcon>
#include <QScreen>
#include <QTimer>
#include <memory>

#include "app/app_texts.h"
#include "app/crash_report.h"
#include "app/picture_readers.h"
#include "app/quit_signals.h"
#include "app/shell_messages.h"
#include "app/shutdown.h"
#include "app/single_instance.h"
#include "app/start_options.h"
#include "app/test_hooks.h"
#include "platform/folders.h"
#include "ui/main_window/main_window.h"

#ifndef TORVANE_VERSION
#define TORVANE_VERSION "0"
#endif

namespace torvane::app {
namespace {

int Run(int argc, char** argv) {
    InstallCrashReport();
    CrashIfAsked();

    QApplication application(argc, argv);
    QApplication::setApplicationName("torvane");
    QApplication::setApplicationVersion(TORVANE_VERSION);
    QApplication::setWindowIcon(QIcon(":/app/torvane.svg"));
    QGuiApplication::setDesktopFileName("torvane");
    const StartOptions options = ParseStartOptions(QApplication::arguments());
    TestLog("app directory " + GetAppDirectory());

    SingleInstance instance(InstanceFolder());
    switch (instance.Claim()) {
        case SingleInstance::Start::kFirst: break;
        case SingleInstance::Start::kOtherWindowShown: TestLog("other shown"); return 0;
        case SingleInstance::Start::kOtherStarting: ShowAlreadyRunning(); return 0;
    }

    if (!HasRequiredPictureReaders(AvailablePictureFormats())) {
        ShowPictureReadersMissing();
        return 0;
    }

    LoadTexts();
    QuitSignals quitSignals;
    std::unique_ptr<ui::CMainWnd> window;
    QTimer::singleShot(WindowDelayMs(), [&] {
        ui::MainWindowOptions windowOptions;
        windowOptions.images = options.images;
        window = std::make_unique<ui::CMainWnd>(std::move(windowOptions));
        if (const QScreen* screen = window->screen()) {
            QRect frame = window->frameGeometry();
            frame.moveCenter(screen->availableGeometry().center());
            window->move(frame.topLeft());
        }
        window->show();
        window->activateWindow();
        instance.SetWindow(window.get());
        for (const QString& image : options.images)
            TestLog("image " + image.toStdString());
        TestLog("window shown");
        StartTestPlayer();
    });
    QApplication::exec();

    window.reset();
    ShutDownShell();
    TestLog("shut down");
    return 0;
}

}  // namespace
}  // namespace torvane::app

int main(int argc, char** argv) {
    return torvane::app::Run(argc, argv);
}
