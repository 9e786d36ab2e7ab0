#include "app/test_hooks.h"

#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "platform/player_processes.h"

extern char** environ;

namespace torvane::app {

namespace {

const char* Variable(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && value[0] != '\0' ? value : nullptr;
}

bool Logging() {
    return Variable("TORVANE_TEST_LOG") != nullptr;
}

}  // namespace

void TestLog(const std::string& event) {
    if (!Logging())
        return;
    std::fprintf(stderr, "torvane-test: %s\n", event.c_str());
    std::fflush(stderr);
}

void CrashIfAsked() {
    if (const char* value = Variable("TORVANE_TEST_CRASH"))
        ::raise(std::atoi(value));
}

int WindowDelayMs() {
    const char* value = Variable("TORVANE_TEST_WINDOW_DELAY_MS");
    return value != nullptr ? std::max(0, std::atoi(value)) : 0;
}

void CloseNextMessageBox(const std::string& text) {
    if (!Logging())
        return;
    TestLog("message " + text);
    QTimer::singleShot(300, [] {
        if (QWidget* box = QApplication::activeModalWidget()) {
            TestLog("message closed");
            box->close();
        }
    });
}

void StartTestPlayer() {
    const char* program = Variable("TORVANE_TEST_PLAYER");
    if (program == nullptr)
        return;
    char argument[] = "60";
    char* arguments[] = {const_cast<char*>(program), argument, nullptr};
    pid_t pid = 0;
    if (::posix_spawn(&pid, program, nullptr, nullptr, arguments, environ) != 0)
        return;
    RegisterPlayerProcess(pid);
    TestLog("player " + std::to_string(pid));
}

bool OverriddenImageFormats(std::string* formats) {
    const char* value = std::getenv("TORVANE_TEST_IMAGE_FORMATS");
    if (value == nullptr)
        return false;
    *formats = value;
    return true;
}

}  // namespace torvane::app
