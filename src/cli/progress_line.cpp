/*
 * Keeps one status line up to date on a terminal and formats the time left. Show and Clear share
 * width_, the byte length last drawn, to know how much old text to blank. Other output should
 * follow a Clear.
 */
#include "cli/progress_line.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>

#include "platform/time.h"

namespace torvane::cli {
namespace {

constexpr uint64_t kRedrawIntervalMs = 100;

// The terminal's width, so that a long file name does not wrap the line.
size_t TerminalColumns(FILE* out) {
    winsize size{};
    if (ioctl(fileno(out), TIOCGWINSZ, &size) == 0 && size.ws_col > 1)
        return size.ws_col;
    return 80;
}

}  // namespace

ProgressLine::ProgressLine(FILE* out) : out_(out), enabled_(isatty(fileno(out)) == 1) {}

void ProgressLine::Show(const std::string& text, bool force) {
    if (!enabled_)
        return;
    const uint64_t now = TickCountMs();
    // After Clear, shown_ is false, so the next text is drawn without waiting.
    if (shown_ && !force && now - lastDrawMs_ < kRedrawIntervalMs)
        return;
    lastDrawMs_ = now;
    // Leaves the last column free: 80 columns allow 79 bytes.
    size_t cut = std::min(text.size(), TerminalColumns(out_) - 1);
    // Never inside a character: continuation bytes of UTF-8 are 10xxxxxx.
    while (cut < text.size() && cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut;
    std::string line = text.substr(0, cut);
    const size_t length = line.size();
    if (length < width_)
        line.append(width_ - length, ' ');
    // Stores the length without padding: going from 20 bytes to 12 writes 8 spaces, then remembers
    // 12.
    width_ = length;
    std::fprintf(out_, "\r%s", line.c_str());
    std::fflush(out_);
    shown_ = true;
}

void ProgressLine::Clear() {
    if (!enabled_ || !shown_)
        return;
    std::fprintf(out_, "\r%s\r", std::string(width_, ' ').c_str());
    std::fflush(out_);
    shown_ = false;
    width_ = 0;
}

std::string TimeLeftText(int secondsLeft) {
    if (secondsLeft < 0)
        return "estimating time";
    const int hours = secondsLeft / 3600;
    // For 3723 seconds: 62 minutes modulo 60 is 2, giving "1:02:03 left".
    const int minutes = secondsLeft / 60 % 60;
    const int seconds = secondsLeft % 60;
    char text[48];
    if (hours > 0)
        std::snprintf(text, sizeof text, "%d:%02d:%02d left", hours, minutes, seconds);
    else
        std::snprintf(text, sizeof text, "%d:%02d left", minutes, seconds);
    return text;
}

}  // namespace torvane::cli
