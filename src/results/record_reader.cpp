/*
 * Moves bytes between an open file and memory at explicit offsets and turns record numbers into
 * decoded records. ReadExactAt is the base of both the whole-file and the by-number read, so each
 * of them gets either all the bytes it asked for or an error. ReadRecordsByNumber sorts the wanted
 * numbers, covers neighbours with one read and puts each decoded record back at the position it
 * was asked for. Nothing is kept between calls.
 */
#include "results/record_reader.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <new>
#include <numeric>

namespace torvane {

namespace {

// Two wanted records at most this many records apart share a read.
constexpr uint64_t kLargestGap = 8;
// A shared read covers at most this many records (about 1 MiB).
constexpr uint64_t kLargestRun = 3000;

}  // namespace

ErrorCode ReadExactAt(FileHandle& file, uint64_t offset, std::span<uint8_t> out) {
    size_t done = 0;
    while (done < out.size()) {
        size_t got = 0;
        if (const ErrorCode code = file.ReadAt(offset + done, out.subspan(done), &got))
            return code;
        // A successful read of zero bytes means the end of the file; without this test the loop
        // would ask for the same bytes forever.
        if (got == 0)
            return err::kReadFault;
        done += got;
    }
    return err::kSuccess;
}

ErrorCode ReadWholeFile(FileHandle& file, uint64_t size, std::vector<uint8_t>* out) {
    try {
        out->resize(size);
    } catch (const std::exception&) {
        out->clear();
        return err::kNotEnoughMemory;
    }
    return ReadExactAt(file, 0, *out);
}

ErrorCode WriteAt(FileHandle& file, uint64_t offset, std::span<const uint8_t> data) {
    size_t done = 0;
    while (done < data.size()) {
        // off_t is signed, so a larger offset would turn negative in the cast below.
        if (offset + done > static_cast<uint64_t>(std::numeric_limits<off_t>::max()))
            return err::kInvalidParameter;
        const ssize_t n = ::pwrite(file.fd(), data.data() + done, data.size() - done,
                                   static_cast<off_t>(offset + done));
        if (n < 0) {
            // An interrupted call wrote nothing, so `done` is unchanged and the same range is
            // tried again.
            if (errno == EINTR)
                continue;
            return SetLastErrorFromErrno(errno, IoDirection::kWrite);
        }
        if (n == 0)
            return err::kWriteFault;
        done += static_cast<size_t>(n);
    }
    return err::kSuccess;
}

ErrorCode ReadRecordsByNumber(FileHandle& file, uint64_t recordsOnDisk,
                              std::span<const int32_t> numbers, std::vector<FoundFile>* out) {
    out->clear();
    const size_t count = numbers.size();
    if (count == 0)
        return err::kSuccess;
    out->resize(count);

    // Holds positions in `numbers`, not the numbers themselves: for 40, 7, 9 it becomes 1, 2, 0
    // after sorting.
    std::vector<uint32_t> byNumber(count);
    std::iota(byNumber.begin(), byNumber.end(), 0U);
    std::stable_sort(byNumber.begin(), byNumber.end(),
                     [&](uint32_t a, uint32_t b) { return numbers[a] < numbers[b]; });

    size_t firstFailure = count;
    ErrorCode failure = err::kSuccess;
    // Runs are met in number order, so a failure found late may belong to an early request. The
    // smallest failing position wins and later sets the length of the result.
    auto fail = [&](size_t position, ErrorCode code) {
        if (position < firstFailure) {
            firstFailure = position;
            failure = code;
        }
    };

    std::vector<uint8_t> window;
    size_t i = 0;
    while (i < count) {
        const int32_t first = numbers[byNumber[i]];
        if (first < 1 || static_cast<uint64_t>(first) > recordsOnDisk) {
            fail(byNumber[i], err::kReadFault);
            ++i;
            continue;
        }
        // Extend the run while the next wanted record is near and readable.
        size_t end = i + 1;
        // With 5, 9 and 20 wanted, 9 joins 5 (4 apart) and 20 starts a new run (11 after 9).
        // Duplicates are 0 apart and share the run.
        while (end < count) {
            const int32_t next = numbers[byNumber[end]];
            const int32_t previous = numbers[byNumber[end - 1]];
            if (static_cast<uint64_t>(next) > recordsOnDisk ||
                static_cast<uint64_t>(next - previous) > kLargestGap ||
                static_cast<uint64_t>(next - first) >= kLargestRun) {
                break;
            }
            ++end;
        }
        const auto last = numbers[byNumber[end - 1]];
        window.resize(static_cast<size_t>(last - first + 1) * kFoundFileSize);
        const ErrorCode code =
            ReadExactAt(file, static_cast<uint64_t>(first - 1) * kFoundFileSize, window);
        for (size_t k = i; k < end; ++k) {
            const uint32_t position = byNumber[k];
            if (code != err::kSuccess) {
                fail(position, code);
                continue;
            }
            const size_t offset = static_cast<size_t>(numbers[position] - first) * kFoundFileSize;
            (*out)[position] = DecodeFoundFile(
                std::span<const uint8_t, kFoundFileSize>(window.data() + offset, kFoundFileSize));
        }
        i = end;
    }
    // Without a failure this is still `count` and nothing is cut.
    out->resize(firstFailure);
    return failure;
}

}  // namespace torvane
