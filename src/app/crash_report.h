// The crash report: on a fatal signal the process writes the signal, the thread and a backtrace
// to <current folder>/D-Error/<year>-<month>-<day>&<hour>-<minute>-<second>.dmp and then dies
// of the signal as it would have without the handler.
#pragma once

#include <cstddef>
#include <cstdint>

namespace torvane::app {

// A broken-down time as the report name needs it.
struct CrashTime {
    int64_t year = 1970;
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
};

// Breaks seconds since 1970 (already shifted to local time) into a date and time; no library
// call, so that the signal handler may use it.
CrashTime CrashTimeFromSeconds(int64_t seconds);
// Writes "Y-M-D&h-m-s.dmp" (no leading zeros) and a terminating NUL into out; returns the length
// without the NUL, or 0 when out is too small. Async-signal-safe.
size_t FormatCrashFileName(const CrashTime& time, char* out, size_t capacity);

// Installs the handler for SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGABRT. Everything the handler
// needs (the folder name, the local time offset, an alternate stack for a stack overflow, the
// unwinder) is prepared here, so that the handler itself allocates nothing.
void InstallCrashReport();

}  // namespace torvane::app
