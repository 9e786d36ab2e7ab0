// Audio and video previews in the window: the player of the last media preview, the surface in
// the preview pane a video plays in, and the MSG1207 box when playback does not begin.
#pragma once

#include "preview/media_player.h"
#include "ui/preview/player_setting.h"

#include <QObject>
#include <QPointer>

#include <chrono>
#include <filesystem>
#include <memory>

class QTextEdit;
class QWidget;

namespace torvane::ui {

// How long a player has to report that playback began.
inline constexpr std::chrono::milliseconds kPlaybackStartLimit{10000};

class MediaPreview : public QObject {
    Q_OBJECT
  public:
    // `owner`: the window the MSG1207 box is shown over.
    explicit MediaPreview(QWidget* owner);
    // Stops the players this program started (at exit, the window goes first).
    ~MediaPreview() override;

    // A new preview begins: whatever the last player still reports is no longer shown.
    void Forget();
    // Removes the video surface and ends the watch of the last player (its process is stopped
    // by the preview's worker before the next extraction).
    void Stop();
    // Plays `file` with the player of `setting`: audio without a window; video inside `pane`
    // where the platform can embed a native window (X11), else in the player's own window.
    void Play(const std::filesystem::path& file, bool audio, QTextEdit* pane,
              const PlayerSetting& setting);

    // The process id of the last player started; 0 before any.
    pid_t PlayerPid() const { return watch_ != nullptr ? watch_->Pid() : 0; }
    QWidget* VideoSurface() const { return surface_.data(); }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void Verdict(unsigned generation, bool started);

    QWidget* owner_;
    unsigned generation_ = 0;
    QPointer<QWidget> surface_;
    std::unique_ptr<preview::PlayerWatch> watch_;
};

}  // namespace torvane::ui
