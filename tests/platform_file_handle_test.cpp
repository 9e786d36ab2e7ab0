// The owning file handle: opening modes, positioned and sequential I/O, sizes and error codes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/file_handle.h"
#include "support/temp_dir.h"

namespace torvane {
namespace {

// Drives FileHandle against files in a temporary folder, with Bytes turning text into the byte
// view that Write takes and ReadAll fetching the content back. Calls return 0 or a Windows code
// and deliver results through out parameters. ReadAt takes its own offset, while Read and Write
// work at the handle's position, which Seek sets. A handle closes when its scope ends, and some
// tests use that to reopen the same file.
std::span<const uint8_t> Bytes(std::string_view text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// Returns what was really read, which may be less than length: asking for 64 bytes of an 11-byte
// file gives 11 characters.
std::string ReadAll(FileHandle& file, uint64_t offset, size_t length) {
    std::string out(length, '\0');
    size_t got = 0;
    EXPECT_EQ(file.ReadAt(offset, std::span(reinterpret_cast<uint8_t*>(out.data()), length), &got),
              0);
    // Drops the zero bytes left over after a short read, so callers can compare with the exact
    // text.
    out.resize(got);
    return out;
}

TEST(FileHandle, ReadWriteCreatesAndNeverTruncates) {
    testing::TempDir dir;
    const auto path = dir / "f.bin";
    {
        FileHandle file;
        ASSERT_EQ(FileHandle::OpenReadWrite(path, &file), 0);
        ASSERT_EQ(file.Write(Bytes("hello world")), 0);
    }
    FileHandle file;
    ASSERT_EQ(FileHandle::OpenReadWrite(path, &file), 0);
    uint64_t size = 0;
    ASSERT_EQ(file.Size(&size), 0);
    EXPECT_EQ(size, 11u);
    // Position 6 is the "w", so the five bytes written cover 6 to 10 and the size stays 11.
    ASSERT_EQ(file.Seek(6), 0);
    ASSERT_EQ(file.Write(Bytes("WORLD")), 0);
    EXPECT_EQ(ReadAll(file, 0, 64), "hello WORLD");

    ASSERT_EQ(file.Truncate(5), 0);
    ASSERT_EQ(file.Flush(), 0);
    EXPECT_EQ(ReadAll(file, 0, 64), "hello");
    // Reading past the end is not an error: it yields nothing.
    EXPECT_EQ(ReadAll(file, 100, 8), "");
}

TEST(FileHandle, SequentialReadsFollowThePosition) {
    testing::TempDir dir;
    FileHandle file;
    ASSERT_EQ(FileHandle::OpenReadWrite(dir / "s.bin", &file), 0);
    ASSERT_EQ(file.Write(Bytes("abcdef")), 0);
    ASSERT_EQ(file.Seek(2), 0);
    std::vector<uint8_t> buffer(3);
    size_t got = 0;
    ASSERT_EQ(file.Read(buffer, &got), 0);
    EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + static_cast<ptrdiff_t>(got)), "cde");
    ASSERT_EQ(file.Read(buffer, &got), 0);
    // Only "f" is left of the six bytes, so a three-byte buffer gets a short count and still
    // returns 0.
    EXPECT_EQ(got, 1u);
    ASSERT_EQ(file.Read(buffer, &got), 0);
    // At the end of the file a read succeeds with a count of 0; callers must look at the count,
    // not the return code.
    EXPECT_EQ(got, 0u);
}

TEST(FileHandle, FailuresReportWindowsCodesAndSetTheLastError) {
    testing::TempDir dir;
    FileHandle file;
    EXPECT_EQ(FileHandle::OpenReadOnly(dir / "missing", &file), err::kFileNotFound);
    EXPECT_EQ(GetLastError(), err::kFileNotFound);
    EXPECT_EQ(FileHandle::OpenReadWrite(dir / "no/such/folder/x", &file), err::kFileNotFound);
    EXPECT_EQ(FileHandle::OpenReadWrite(dir.path(), &file), err::kAccessDenied);  // a folder
    // After three failed opens the handle must still be closed.
    EXPECT_FALSE(file.IsOpen());

    // Writing through a read-only handle fails without touching the file.
    {
        FileHandle writer;
        ASSERT_EQ(FileHandle::OpenReadWrite(dir / "r.bin", &writer), 0);
        ASSERT_EQ(writer.Write(Bytes("data")), 0);
    }
    FileHandle reader;
    ASSERT_EQ(FileHandle::OpenReadOnly(dir / "r.bin", &reader), 0);
    EXPECT_EQ(reader.Write(Bytes("x")), err::kInvalidHandle);
    EXPECT_EQ(ReadAll(reader, 0, 10), "data");

    FileHandle closed;
    uint64_t size = 0;
    EXPECT_EQ(closed.Size(&size), err::kInvalidHandle);
    // UINT64_MAX does not fit a signed 64-bit file offset, so the position is refused.
    EXPECT_EQ(reader.Seek(UINT64_MAX), err::kInvalidParameter);
}

TEST(FileHandle, MovingTransfersOwnership) {
    testing::TempDir dir;
    FileHandle a;
    ASSERT_EQ(FileHandle::OpenReadWrite(dir / "m.bin", &a), 0);
    // Taken before the move, because afterwards the descriptor can only be asked of the new owner.
    const int fd = a.fd();
    FileHandle b(std::move(a));
    EXPECT_FALSE(a.IsOpen());  // NOLINT(bugprone-use-after-move): the moved-from state is the point
    EXPECT_EQ(b.fd(), fd);
    FileHandle c;
    c = std::move(b);
    EXPECT_EQ(c.fd(), fd);
    // Writing proves that the descriptor is still open after two moves, not just that its number
    // was copied.
    EXPECT_EQ(c.Write(Bytes("ok")), 0);
}

}  // namespace
}  // namespace torvane
