/*
 * Implements the owning descriptor on Linux system calls. Each open, seek, read, write, size,
 * truncate and flush ends either in Succeed or by storing an error code, so the returned value and
 * the thread's last error agree. The open functions share OpenWithFlags, which hands the new
 * descriptor to the caller's FileHandle. Seek, Read and Write share the kernel's file position,
 * while ReadAt passes its own offset.
 */
#include "platform/file_handle.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <limits>

namespace torvane {

namespace {

// Clears what an earlier failure left behind, so GetLastError after a success gives 0.
ErrorCode Succeed() {
    SetLastError(err::kSuccess);
    return err::kSuccess;
}

// On failure `*out` keeps the descriptor it had; on success the move assignment closes that one
// first. `mode` only has an effect together with O_CREAT.
ErrorCode OpenWithFlags(const std::filesystem::path& path, int flags, unsigned mode,
                        FileHandle* out) {
    if (out == nullptr || path.empty()) {
        SetLastError(err::kInvalidParameter);
        return err::kInvalidParameter;
    }
    int fd;
    do {
        // O_CLOEXEC keeps the descriptor from being inherited by programs this process starts. An
        // open interrupted by a signal is repeated.
        fd = ::open(path.c_str(), flags | O_CLOEXEC, static_cast<mode_t>(mode));
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return SetLastErrorFromErrno(errno);
    *out = FileHandle(fd);
    return Succeed();
}

// off_t is signed, so a larger value would turn negative in the cast. With a 64-bit off_t the
// highest offset accepted is 2^63 - 1.
bool FitsOffset(uint64_t offset) {
    return offset <= static_cast<uint64_t>(std::numeric_limits<off_t>::max());
}

}  // namespace

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
    // Without this test a self-move would close the descriptor it is meant to keep.
    if (this != &other) {
        Close();
        fd_ = other.Release();
    }
    return *this;
}

ErrorCode FileHandle::OpenReadOnly(const std::filesystem::path& path, FileHandle* out) {
    return OpenWithFlags(path, O_RDONLY, 0, out);
}

ErrorCode FileHandle::OpenReadWrite(const std::filesystem::path& path, FileHandle* out,
                                    unsigned mode) {
    return OpenWithFlags(path, O_RDWR | O_CREAT, mode, out);
}

// After this the destructor no longer closes the descriptor; whoever receives it must.
int FileHandle::Release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

void FileHandle::Close() {
    if (fd_ >= 0) {
        ::close(fd_);
        // Makes a second Close, or the destructor after it, do nothing instead of closing a number
        // the system may have reused.
        fd_ = -1;
    }
}

ErrorCode FileHandle::Seek(uint64_t offset) {
    if (!FitsOffset(offset)) {
        SetLastError(err::kInvalidParameter);
        return err::kInvalidParameter;
    }
    if (::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0) {
        return SetLastErrorFromErrno(errno);
    }
    return Succeed();
}

ErrorCode FileHandle::Read(std::span<uint8_t> buffer, size_t* got) {
    *got = 0;
    ssize_t n;
    do {
        n = ::read(fd_, buffer.data(), buffer.size());
    } while (n < 0 && errno == EINTR);
    if (n < 0)
        return SetLastErrorFromErrno(errno, IoDirection::kRead);
    *got = static_cast<size_t>(n);
    return Succeed();
}

ErrorCode FileHandle::ReadAt(uint64_t offset, std::span<uint8_t> buffer, size_t* got) {
    *got = 0;
    if (!FitsOffset(offset)) {
        SetLastError(err::kInvalidParameter);
        return err::kInvalidParameter;
    }
    ssize_t n;
    do {
        n = ::pread(fd_, buffer.data(), buffer.size(), static_cast<off_t>(offset));
    } while (n < 0 && errno == EINTR);
    if (n < 0)
        return SetLastErrorFromErrno(errno, IoDirection::kRead);
    *got = static_cast<size_t>(n);
    return Succeed();
}

// write may take only part of the data: if 10 of 16 bytes go out, the next round sends the
// remaining 6. Empty data succeeds without a system call. On failure, earlier bytes may already be
// written and the position moved.
ErrorCode FileHandle::Write(std::span<const uint8_t> data) {
    size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd_, data.data() + done, data.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return SetLastErrorFromErrno(errno, IoDirection::kWrite);
        }
        // No progress and no errno: treated as a write fault, since retrying could loop forever.
        if (n == 0) {
            SetLastError(err::kWriteFault);
            return err::kWriteFault;
        }
        done += static_cast<size_t>(n);
    }
    return Succeed();
}

ErrorCode FileHandle::Size(uint64_t* bytes) const {
    struct stat st {};
    if (::fstat(fd_, &st) != 0)
        return SetLastErrorFromErrno(errno);
    // fstat does not give a block device's capacity in st_size, so the kernel is asked for it in
    // bytes.
    if (S_ISBLK(st.st_mode)) {
        uint64_t length = 0;
        if (::ioctl(fd_, BLKGETSIZE64, &length) != 0)
            return SetLastErrorFromErrno(errno);
        *bytes = length;
    } else {
        *bytes = static_cast<uint64_t>(st.st_size);
    }
    return Succeed();
}

ErrorCode FileHandle::Truncate(uint64_t length) {
    if (!FitsOffset(length)) {
        SetLastError(err::kInvalidParameter);
        return err::kInvalidParameter;
    }
    int rc;
    do {
        rc = ::ftruncate(fd_, static_cast<off_t>(length));
    } while (rc != 0 && errno == EINTR);
    if (rc != 0)
        return SetLastErrorFromErrno(errno, IoDirection::kWrite);
    return Succeed();
}

ErrorCode FileHandle::Flush() {
    if (::fsync(fd_) != 0)
        return SetLastErrorFromErrno(errno, IoDirection::kWrite);
    return Succeed();
}

}  // namespace torvane
