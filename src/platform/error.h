// Result codes of every operation in the core.
//
// The engines speak Windows error codes (0 = success) because the scan logs, the callbacks and the
// messages shown to the user are all built around them. This header names the codes we use, maps
// errno onto them and keeps a thread-local "last error" beside the returned value.
#pragma once

#include <cstdint>
#include <string>

namespace torvane {

// A result code that cannot be dropped silently: every function returning one is [[nodiscard]].
// It converts to and from int32_t freely, so codes still compare, switch and travel through the
// callbacks (which return int) and the scan logs unchanged.
class [[nodiscard]] ErrorCode {
  public:
    constexpr ErrorCode() = default;
    constexpr ErrorCode(int32_t value) : value_(value) {}  // NOLINT(google-explicit-constructor)
    constexpr operator int32_t() const { return value_; }  // NOLINT(google-explicit-constructor)

  private:
    int32_t value_ = 0;
};

namespace err {
inline constexpr ErrorCode kSuccess = 0;
inline constexpr ErrorCode kFileNotFound = 2;
inline constexpr ErrorCode kPathNotFound = 3;
inline constexpr ErrorCode kTooManyOpenFiles = 4;
inline constexpr ErrorCode kAccessDenied = 5;
inline constexpr ErrorCode kInvalidHandle = 6;
inline constexpr ErrorCode kNotEnoughMemory = 8;
inline constexpr ErrorCode kNotSameDevice = 17;
inline constexpr ErrorCode kWriteProtect = 19;
inline constexpr ErrorCode kNotReady = 21;
inline constexpr ErrorCode kSeek = 25;
inline constexpr ErrorCode kWriteFault = 29;
inline constexpr ErrorCode kReadFault = 30;
inline constexpr ErrorCode kGenFailure = 31;
inline constexpr ErrorCode kSharingViolation = 32;
inline constexpr ErrorCode kHandleEof = 38;
inline constexpr ErrorCode kNotSupported = 50;
inline constexpr ErrorCode kFileExists = 80;
inline constexpr ErrorCode kInvalidParameter = 87;
inline constexpr ErrorCode kBrokenPipe = 109;
inline constexpr ErrorCode kOpenFailed = 110;
inline constexpr ErrorCode kDiskFull = 112;
inline constexpr ErrorCode kInsufficientBuffer = 122;
inline constexpr ErrorCode kInvalidName = 123;
inline constexpr ErrorCode kDirNotEmpty = 145;
inline constexpr ErrorCode kBusy = 170;
inline constexpr ErrorCode kAlreadyExists = 183;
inline constexpr ErrorCode kFilenameTooLong = 206;
inline constexpr ErrorCode kFileTooLarge = 223;
inline constexpr ErrorCode kDirectoryInvalid = 267;
// The source's size changed while it was read (an image cut short, a device replaced).
inline constexpr ErrorCode kMediaChanged = 1110;
inline constexpr ErrorCode kIoDevice = 1117;
inline constexpr ErrorCode kDeviceNotConnected = 1167;
inline constexpr ErrorCode kCancelledBySystem = 1223;
inline constexpr ErrorCode kTimeout = 1460;
inline constexpr ErrorCode kCantResolveFilename = 1921;
// The user pressed Cancel: passed back through every layer, never shown as a failure.
inline constexpr ErrorCode kCancelled = -9527;
}  // namespace err

// The first of two results that is not success: for steps that all run and report the earliest
// failure.
constexpr ErrorCode FirstError(ErrorCode first, ErrorCode second) {
    return first != err::kSuccess ? first : second;
}

// Which way an I/O call went; EIO means err::kReadFault or err::kWriteFault accordingly.
enum class IoDirection { kNone, kRead, kWrite };

// Maps an errno value to its Windows code. Unknown values become err::kGenFailure.
ErrorCode ErrorFromErrno(int errnoValue, IoDirection direction = IoDirection::kNone);

// Thread-local last error, as the callers of the open and read operations expect to find it.
void SetLastError(ErrorCode code);
ErrorCode GetLastError();

// Maps errno to a Windows code, stores it as the last error and returns it.
ErrorCode SetLastErrorFromErrno(int errnoValue, IoDirection direction = IoDirection::kNone);

// The English system message for a code, as the recover dialog shows it next to a failed file.
std::string ErrorText(ErrorCode code);

}  // namespace torvane
