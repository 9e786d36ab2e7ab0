#include "app/crash_report.h"

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <ctime>
#include <iterator>

namespace torvane::app {

namespace {

constexpr std::array<int, 5> kFatalSignals = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr size_t kPathCapacity = 4096;
constexpr int kMaxFrames = 64;

// Prepared by InstallCrashReport, only read by the handler.
char g_folder[kPathCapacity];  // "<current folder>/D-Error", NUL-terminated
size_t g_folderLength = 0;
int64_t g_utcOffsetSeconds = 0;
volatile sig_atomic_t g_handling = 0;

const char* SignalName(int signal) {
    switch (signal) {
        case SIGSEGV: return "SIGSEGV";
        case SIGBUS: return "SIGBUS";
        case SIGFPE: return "SIGFPE";
        case SIGILL: return "SIGILL";
        case SIGABRT: return "SIGABRT";
        default: return "signal";
    }
}

// Appends text or a decimal number to a fixed buffer; both stop quietly at its end.
struct FixedText {
    char* data;
    size_t capacity;
    size_t length = 0;
    bool overflow = false;

    void Append(const char* text) {
        for (; *text != '\0'; ++text) {
            if (length + 1 >= capacity) {
                overflow = true;
                return;
            }
            data[length++] = *text;
        }
        data[length] = '\0';
    }
    void AppendNumber(int64_t value) {
        char digits[24];
        size_t count = 0;
        uint64_t magnitude =
            value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
        do {
            digits[count++] = static_cast<char>('0' + magnitude % 10);
            magnitude /= 10;
        } while (magnitude != 0);
        if (value < 0)
            digits[count++] = '-';
        char reversed[25];
        for (size_t i = 0; i < count; ++i)
            reversed[i] = digits[count - 1 - i];
        reversed[count] = '\0';
        Append(reversed);
    }
};

void WriteAll(int fd, const char* text, size_t length) {
    while (length > 0) {
        const ssize_t written = ::write(fd, text, length);
        if (written <= 0)
            return;
        text += written;
        length -= static_cast<size_t>(written);
    }
}

void WriteReport(int signal) {
    if (g_folderLength == 0)
        return;
    ::mkdir(g_folder, 0755);  // an existing folder is fine; a failure shows at open()

    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const CrashTime time =
        CrashTimeFromSeconds(static_cast<int64_t>(now.tv_sec) + g_utcOffsetSeconds);

    char path[kPathCapacity + 64];
    std::memcpy(path, g_folder, g_folderLength);
    path[g_folderLength] = '/';
    if (FormatCrashFileName(time, path + g_folderLength + 1, sizeof(path) - g_folderLength - 1) ==
        0)
        return;
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return;

    char buffer[256];
    FixedText text{buffer, sizeof(buffer)};
    text.Append("Signal: ");
    text.AppendNumber(signal);
    text.Append(" (");
    text.Append(SignalName(signal));
    text.Append(")\nThread: ");
    text.AppendNumber(static_cast<int64_t>(::syscall(SYS_gettid)));
    text.Append("\nProcess: ");
    text.AppendNumber(static_cast<int64_t>(::getpid()));
    text.Append("\nBacktrace:\n");
    WriteAll(fd, text.data, text.length);

    void* frames[kMaxFrames];
    const int count = ::backtrace(frames, kMaxFrames);
    ::backtrace_symbols_fd(frames, count, fd);
    ::close(fd);
}

void OnFatalSignal(int signal, siginfo_t* /*info*/, void* /*context*/) {
    // A second fault (in another thread, or inside the report) goes straight to the default.
    if (g_handling == 0) {
        g_handling = 1;
        WriteReport(signal);
    }
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

}  // namespace

CrashTime CrashTimeFromSeconds(int64_t seconds) {
    // Days since 1970-01-01 to a civil date (proleptic Gregorian calendar).
    int64_t days = seconds / 86400;
    int64_t rest = seconds % 86400;
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    days += 719468;
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const int64_t dayOfEra = days - era * 146097;
    const int64_t yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const int64_t monthIndex = (5 * dayOfYear + 2) / 153;
    CrashTime time;
    time.day = static_cast<int>(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
    time.month = static_cast<int>(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
    time.year = yearOfEra + era * 400 + (time.month <= 2 ? 1 : 0);
    time.hour = static_cast<int>(rest / 3600);
    time.minute = static_cast<int>(rest / 60 % 60);
    time.second = static_cast<int>(rest % 60);
    return time;
}

size_t FormatCrashFileName(const CrashTime& time, char* out, size_t capacity) {
    if (capacity == 0)
        return 0;
    FixedText text{out, capacity};
    out[0] = '\0';
    const int64_t fields[] = {time.year, time.month, time.day, time.hour, time.minute, time.second};
    const char* const followers[] = {"-", "-", "&", "-", "-", ".dmp"};
    for (size_t i = 0; i < std::size(fields); ++i) {
        text.AppendNumber(fields[i]);
        text.Append(followers[i]);
    }
    if (text.overflow) {
        out[0] = '\0';
        return 0;
    }
    return text.length;
}

void InstallCrashReport() {
    if (::getcwd(g_folder, kPathCapacity - 16) != nullptr) {
        g_folderLength = std::strlen(g_folder);
        if (g_folderLength > 0 && g_folder[g_folderLength - 1] == '/')
            --g_folderLength;  // the root folder
        std::memcpy(g_folder + g_folderLength, "/D-Error", sizeof("/D-Error"));
        g_folderLength += sizeof("/D-Error") - 1;
    }

    ::tzset();
    const time_t now = ::time(nullptr);
    struct tm local {};
    if (::localtime_r(&now, &local) != nullptr)
        g_utcOffsetSeconds = local.tm_gmtoff;

    // The first backtrace() loads the unwinder, which allocates: do it now, not in the handler.
    void* frame[1];
    ::backtrace(frame, 1);

    // A stack overflow leaves no stack to run the handler on.
    static std::array<char, 64 * 1024> alternateStack;
    stack_t stack{};
    stack.ss_sp = alternateStack.data();
    stack.ss_size = alternateStack.size();
    ::sigaltstack(&stack, nullptr);

    struct sigaction action {};
    action.sa_sigaction = OnFatalSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    for (const int signal : kFatalSignals)
        ::sigaction(signal, &action, nullptr);
}

}  // namespace torvane::app
