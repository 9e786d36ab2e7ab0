#include "platform/error.h"

#include <cerrno>

namespace torvane {

namespace {
// Each thread starts at success, and a failure on one thread cannot replace the code another is
// about to read. Reading does not reset it, so an operation that succeeds has to store kSuccess
// itself or an older failure stays visible.
thread_local ErrorCode t_lastError = err::kSuccess;
}  // namespace

// Several errno values share one code, so the mapping cannot be reversed: ENXIO, ENODEV and
// ENOMEDIUM all give 21. `direction` matters for EIO alone.
ErrorCode ErrorFromErrno(int errnoValue, IoDirection direction) {
    switch (errnoValue) {
        case 0: return err::kSuccess;
        case ENOENT: return err::kFileNotFound;
        case ENOTDIR: return err::kPathNotFound;
        case EMFILE:
        case ENFILE: return err::kTooManyOpenFiles;
        case EACCES:
        case EPERM:
        // Opening a directory for writing fails with EISDIR, which is reported like a permission
        // problem.
        case EISDIR: return err::kAccessDenied;
        case EBADF: return err::kInvalidHandle;
        case ENOMEM: return err::kNotEnoughMemory;
        case EXDEV: return err::kNotSameDevice;
        case EROFS: return err::kWriteProtect;
        case ENXIO:
        case ENODEV:
        case ENOMEDIUM: return err::kNotReady;
        case ESPIPE: return err::kSeek;
        case EIO:
            if (direction == IoDirection::kRead)
                return err::kReadFault;
            if (direction == IoDirection::kWrite)
                return err::kWriteFault;
            // Reached with the default direction kNone: EIO then stays the general device error
            // 1117.
            return err::kIoDevice;
        case ETXTBSY: return err::kSharingViolation;
        // ENOTTY is what an ioctl gets from a descriptor that does not support it. On Linux
        // EOPNOTSUPP has the same value as ENOTSUP, so adding it here would be a duplicate case
        // label.
        case ENOSYS:
        case ENOTSUP:
        case ENOTTY: return err::kNotSupported;
        // Gives 80; the similar kAlreadyExists (183) never results from an errno value.
        case EEXIST: return err::kFileExists;
        case EINVAL:
        case EOVERFLOW: return err::kInvalidParameter;
        case EPIPE: return err::kBrokenPipe;
        case ENOSPC:
        case EDQUOT: return err::kDiskFull;
        case ENOTEMPTY: return err::kDirNotEmpty;
        case EBUSY:
        case EAGAIN: return err::kBusy;
        case ENAMETOOLONG: return err::kFilenameTooLong;
        case EFBIG: return err::kFileTooLarge;
        case ETIMEDOUT: return err::kTimeout;
        case ELOOP: return err::kCantResolveFilename;
        default: return err::kGenFailure;
    }
}

void SetLastError(ErrorCode code) {
    t_lastError = code;
}

ErrorCode GetLastError() {
    return t_lastError;
}

// Returning the stored code lets a caller report a failure in one statement. An errno of 0 maps to
// success and so clears an earlier error.
ErrorCode SetLastErrorFromErrno(int errnoValue, IoDirection direction) {
    const ErrorCode code = ErrorFromErrno(errnoValue, direction);
    t_lastError = code;
    return code;
}

std::string ErrorText(ErrorCode code) {
    switch (code) {
        case err::kSuccess: return "The operation completed successfully.";
        case err::kFileNotFound: return "The system cannot find the file specified.";
        case err::kPathNotFound: return "The system cannot find the path specified.";
        case err::kTooManyOpenFiles: return "The system cannot open the file.";
        case err::kAccessDenied: return "Access is denied.";
        case err::kInvalidHandle: return "The handle is invalid.";
        case err::kNotEnoughMemory:
            return "Not enough memory resources are available to process this command.";
        case err::kNotSameDevice:
            return "The system cannot move the file to a different disk drive.";
        case err::kWriteProtect: return "The media is write protected.";
        case err::kNotReady: return "The device is not ready.";
        case err::kSeek: return "The drive cannot locate a specific area or track on the disk.";
        case err::kWriteFault: return "The system cannot write to the specified device.";
        case err::kReadFault: return "The system cannot read from the specified device.";
        case err::kGenFailure: return "A device attached to the system is not functioning.";
        case err::kSharingViolation:
            return "The process cannot access the file because it is being used by another "
                   "process.";
        case err::kHandleEof: return "Reached the end of the file.";
        case err::kNotSupported: return "The request is not supported.";
        case err::kFileExists: return "The file exists.";
        case err::kInvalidParameter: return "The parameter is incorrect.";
        case err::kBrokenPipe: return "The pipe has been ended.";
        case err::kOpenFailed: return "The system cannot open the device or file specified.";
        case err::kDiskFull: return "There is not enough space on the disk.";
        case err::kInsufficientBuffer: return "The data area passed to a system call is too small.";
        case err::kInvalidName:
            return "The filename, directory name, or volume label syntax is incorrect.";
        case err::kDirNotEmpty: return "The directory is not empty.";
        case err::kBusy: return "The requested resource is in use.";
        case err::kAlreadyExists: return "Cannot create a file when that file already exists.";
        case err::kFilenameTooLong: return "The filename or extension is too long.";
        case err::kFileTooLarge:
            return "The file size exceeds the limit allowed and cannot be saved.";
        case err::kDirectoryInvalid: return "The directory name is invalid.";
        case err::kMediaChanged: return "The media in the drive may have changed.";
        case err::kIoDevice:
            return "The request could not be performed because of an I/O device error.";
        case err::kDeviceNotConnected: return "The device is not connected.";
        case err::kCancelledBySystem:
        case err::kCancelled: return "The operation was canceled by the user.";
        case err::kTimeout: return "This operation returned because the timeout period expired.";
        case err::kCantResolveFilename:
            return "The name of the file cannot be resolved by the system.";
        default: return "Unknown error (" + std::to_string(code) + ").";
    }
}

}  // namespace torvane
