// An owning file descriptor whose operations report Windows error codes.
//
// Every call returns 0 or an error code and also stores that code as the thread's last error, so
// callers written against "return code, then GetLastError()" work unchanged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>

#include "platform/error.h"

namespace torvane {

class FileHandle {
  public:
    FileHandle() = default;
    explicit FileHandle(int fd) : fd_(fd) {}
    ~FileHandle() { Close(); }

    FileHandle(FileHandle&& other) noexcept : fd_(other.Release()) {}
    FileHandle& operator=(FileHandle&& other) noexcept;
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;

    // Opens an existing file or device for reading only.
    static ErrorCode OpenReadOnly(const std::filesystem::path& path, FileHandle* out);
    // Opens a file for reading and writing, creating it (with `mode`, less the umask) when it does
    // not exist. An existing file keeps its contents: nothing is truncated.
    static ErrorCode OpenReadWrite(const std::filesystem::path& path, FileHandle* out,
                                   unsigned mode = 0644);

    bool IsOpen() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    int Release();
    void Close();

    // Moves the file position to `offset` bytes from the start.
    ErrorCode Seek(uint64_t offset);
    // One read at the current position. `*got` may be less than asked; 0 means end of file.
    ErrorCode Read(std::span<uint8_t> buffer, size_t* got);
    // One read at `offset`, leaving the file position alone.
    ErrorCode ReadAt(uint64_t offset, std::span<uint8_t> buffer, size_t* got);
    // Writes every byte at the current position, or fails.
    ErrorCode Write(std::span<const uint8_t> data);
    // Size in bytes: the file length, or the device length for a block device.
    ErrorCode Size(uint64_t* bytes) const;
    ErrorCode Truncate(uint64_t length);
    // Pushes written data to stable storage.
    ErrorCode Flush();

  private:
    int fd_ = -1;
};

}  // namespace torvane
