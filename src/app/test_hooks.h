// Switches that only the tests of the desktop program set, through environment variables named
// TORVANE_TEST_*. A normal start sets none of them and every function here is then a no-op.
#pragma once

#include <string>

namespace torvane::app {

// TORVANE_TEST_LOG=1: writes "torvane-test: <event>" lines to stderr.
void TestLog(const std::string& event);
// TORVANE_TEST_CRASH=<signal number>: raises that signal once the crash report is installed.
void CrashIfAsked();
// TORVANE_TEST_WINDOW_DELAY_MS=<n>: the window is made n ms after the event loop starts.
int WindowDelayMs();
// With TORVANE_TEST_LOG set, a message box about to open is logged and closed after a moment,
// so that a start that ends with a message box ends by itself.
void CloseNextMessageBox(const std::string& text);
// TORVANE_TEST_PLAYER=<program>: starts that program with the argument "60" as a media player
// would be started and registers it; logs "player <pid>".
void StartTestPlayer();
// TORVANE_TEST_IMAGE_FORMATS=<a,b,...>: the picture formats the check sees instead of Qt's.
bool OverriddenImageFormats(std::string* formats);

}  // namespace torvane::app
