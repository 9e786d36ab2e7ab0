#include "ui/preview/media_preview.h"

#include "platform/player_processes.h"
#include "ui/main_window/main_window_texts.h"
#include "ui/message_box/message_box.h"

#include <QEvent>
#include <QGuiApplication>
#include <QTextEdit>
#include <QWidget>

namespace torvane::ui {
namespace {

// Only an X11 window can be handed to the player to draw into.
bool CanEmbed() {
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

}  // namespace

MediaPreview::MediaPreview(QWidget* owner) : owner_(owner) {}

MediaPreview::~MediaPreview() {
    StopPlayerProcesses();
    watch_.reset();
}

void MediaPreview::Forget() {
    ++generation_;
}

void MediaPreview::Stop() {
    watch_.reset();
    if (surface_ != nullptr) {
        if (QWidget* viewport = surface_->parentWidget()) {
            viewport->removeEventFilter(this);
        }
        delete surface_.data();
    }
}

void MediaPreview::Play(const std::filesystem::path& file, bool audio, QTextEdit* pane,
                        const PlayerSetting& setting) {
    Stop();
    preview::PlayerLaunch launch;
    launch.program = setting.program;
    launch.extraArguments = setting.arguments;
    launch.file = file;
    launch.audio = audio;
    if (!audio && pane != nullptr && CanEmbed()) {
        // A native child over the pane's viewport: the player draws into it, Qt never paints it.
        QWidget* viewport = pane->viewport();
        auto* surface = new QWidget(viewport);
        surface->setObjectName(QStringLiteral("PreviewVideo"));
        surface->setAttribute(Qt::WA_NativeWindow);
        surface->setAttribute(Qt::WA_DontCreateNativeAncestors);
        surface->setAutoFillBackground(true);
        QPalette palette = surface->palette();
        palette.setColor(QPalette::Window, Qt::black);
        surface->setPalette(palette);
        surface->setGeometry(viewport->rect());
        surface->show();
        viewport->installEventFilter(this);
        surface_ = surface;
        launch.windowId = static_cast<uint64_t>(surface->winId());
        // The window must exist on the X server before the player looks it up.
        QGuiApplication::sync();
    }
    watch_ = std::make_unique<preview::PlayerWatch>();
    const unsigned generation = generation_;
    const ErrorCode started =
        watch_->Start(launch, kPlaybackStartLimit, [this, generation](bool playing) {
            QMetaObject::invokeMethod(
                this, [this, generation, playing] { Verdict(generation, playing); },
                Qt::QueuedConnection);
        });
    if (started != err::kSuccess) {
        watch_.reset();
        Verdict(generation, false);
    }
}

void MediaPreview::Verdict(unsigned generation, bool started) {
    if (started || generation != generation_) {
        return;
    }
    ShowMessage(static_cast<int>(MessageBoxKind::kInformation), owner_, Message("MSG1207"));
}

bool MediaPreview::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Resize && surface_ != nullptr &&
        watched == surface_->parentWidget()) {
        surface_->setGeometry(static_cast<QWidget*>(watched)->rect());
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace torvane::ui
