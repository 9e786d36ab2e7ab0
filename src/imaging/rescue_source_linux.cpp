#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "imaging/rescue_copy.h"
#include "platform/file_handle.h"

namespace torvane {

namespace {

// Reads with one pread per call. O_DIRECT needs the buffer, offset and length aligned to the
// logical sector; a read it refuses for that (EINVAL) is done again through a buffered handle.
class RescueDeviceReader final : public SectorDevice {
  public:
    RescueDeviceReader(FileHandle direct, FileHandle buffered)
        : direct_(std::move(direct)), buffered_(std::move(buffered)) {}

    ErrorCode ReadAt(uint64_t offset, std::span<uint8_t> buffer, size_t* got) override {
        *got = 0;
        if (direct_.IsOpen()) {
            const ssize_t n =
                ::pread(direct_.fd(), buffer.data(), buffer.size(), static_cast<off_t>(offset));
            if (n >= 0) {
                *got = static_cast<size_t>(n);
                return err::kSuccess;
            }
            if (errno != EINVAL)
                return SetLastErrorFromErrno(errno, IoDirection::kRead);
        }
        const ssize_t n =
            ::pread(buffered_.fd(), buffer.data(), buffer.size(), static_cast<off_t>(offset));
        if (n < 0)
            return SetLastErrorFromErrno(errno, IoDirection::kRead);
        *got = static_cast<size_t>(n);
        return err::kSuccess;
    }

  private:
    FileHandle direct_;
    FileHandle buffered_;
};

}  // namespace

ErrorCode OpenRescueSource(const std::filesystem::path& path, std::unique_ptr<SectorDevice>* out,
                           bool* readsDirect) {
    FileHandle buffered;
    if (const ErrorCode rc = FileHandle::OpenReadOnly(path, &buffered); rc != err::kSuccess)
        return rc;
    struct stat st {};
    if (::fstat(buffered.fd(), &st) != 0)
        return SetLastErrorFromErrno(errno);
    FileHandle direct;
    // Image files keep the page cache: they are not failing, and the cache makes them fast.
    if (S_ISBLK(st.st_mode))
        direct = FileHandle(::open(path.c_str(), O_RDONLY | O_DIRECT | O_CLOEXEC));
    if (readsDirect != nullptr)
        *readsDirect = direct.IsOpen();
    *out = std::make_unique<RescueDeviceReader>(std::move(direct), std::move(buffered));
    SetLastError(err::kSuccess);
    return err::kSuccess;
}

}  // namespace torvane
