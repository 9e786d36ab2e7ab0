// errno values map onto the Windows codes the engines and dialogs speak.
#include <gtest/gtest.h>

#include <cerrno>
#include <thread>

#include "platform/error.h"

namespace torvane {
namespace {

// Compares the platform error functions with literal Windows codes and texts. The mapping is
// checked with errno values passed in directly, so its test neither sets nor reads the real errno.
// SetLastErrorFromErrno then stores a translated code, which GetLastError must return on the same
// thread and not on another one.
TEST(Errors, ErrnoMapsToWindowsCodes) {
    struct Case {
        int errnoValue;
        // EIO depends on this field: a read gives 30, a write gives 29, and no direction gives
        // 1117.
        IoDirection direction;
        ErrorCode expected;
    };
    for (const Case& c :
         {Case{0, IoDirection::kNone, 0}, Case{ENOENT, IoDirection::kNone, 2},
          Case{ENOTDIR, IoDirection::kNone, 3}, Case{EACCES, IoDirection::kNone, 5},
          Case{EPERM, IoDirection::kNone, 5}, Case{ENOMEM, IoDirection::kNone, 8},
          Case{EROFS, IoDirection::kWrite, 19}, Case{EIO, IoDirection::kRead, 30},
          Case{EIO, IoDirection::kWrite, 29}, Case{EIO, IoDirection::kNone, 1117},
          Case{EEXIST, IoDirection::kNone, 80}, Case{EINVAL, IoDirection::kNone, 87},
          Case{ENOSPC, IoDirection::kWrite, 112}, Case{ENAMETOOLONG, IoDirection::kNone, 206},
          Case{ENOTEMPTY, IoDirection::kNone, 145}, Case{EHWPOISON, IoDirection::kNone, 31}}) {
        EXPECT_EQ(ErrorFromErrno(c.errnoValue, c.direction), c.expected)
            << "errno " << c.errnoValue;
    }
}

TEST(Errors, LastErrorIsKeptPerThread) {
    ASSERT_EQ(SetLastErrorFromErrno(ENOENT), err::kFileNotFound);
    ErrorCode seenByOtherThread = -1;
    std::thread([&] {
        seenByOtherThread = GetLastError();
        SetLastError(err::kReadFault);
    }).join();
    EXPECT_EQ(seenByOtherThread, 0);
    EXPECT_EQ(GetLastError(), err::kFileNotFound);
}

TEST(Errors, TextsAreTheSystemMessages) {
    EXPECT_EQ(ErrorText(0), "The operation completed successfully.");
    EXPECT_EQ(ErrorText(5), "Access is denied.");
    EXPECT_EQ(ErrorText(30), "The system cannot read from the specified device.");
    EXPECT_EQ(ErrorText(112), "There is not enough space on the disk.");
    EXPECT_EQ(ErrorText(err::kCancelled), "The operation was canceled by the user.");
    // A code without a known text still yields a message that carries the number.
    EXPECT_EQ(ErrorText(424242), "Unknown error (424242).");
}

}  // namespace
}  // namespace torvane
