// gzip files: one member after another, each a header, deflate data and a trailer whose CRC
// and size zlib checks. Only inflating finds where deflate data ends, so zlib inflates each
// member into a scratch buffer that is thrown away; the file ends after the last member that
// inflates whole.
#include <zlib.h>

#include <array>
#include <memory>

#include "signature/byte_match.h"
#include "signature/file_window.h"
#include "signature/walks/walks.h"

namespace torvane::walks {

using namespace std::string_view_literals;

namespace {

constexpr int kGzipWindowBits = 15 + 16;  // a 32 KiB window behind a gzip header and trailer
constexpr size_t kScratchBytes = 64 * 1024;

class Inflater {
  public:
    Inflater() { ready_ = inflateInit2(&stream_, kGzipWindowBits) == Z_OK; }
    ~Inflater() {
        if (ready_)
            inflateEnd(&stream_);
    }
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;

    // Bytes of the member starting at `at`, or nothing where it does not inflate whole.
    std::optional<uint64_t> Member(FileWindow& file, uint64_t at) {
        if (!ready_ || inflateReset(&stream_) != Z_OK)
            return std::nullopt;
        uint64_t consumed = 0;
        // Each turn hands zlib the rest of a window; it takes all of it or ends the member.
        while (true) {
            const auto input = file.From(at + consumed);
            if (input.empty())
                return std::nullopt;
            stream_.next_in = const_cast<Bytef*>(input.data());
            stream_.avail_in = static_cast<uInt>(input.size());
            int status = Z_OK;
            while (stream_.avail_in > 0 && status == Z_OK) {
                stream_.next_out = scratch_->data();
                stream_.avail_out = static_cast<uInt>(scratch_->size());
                status = inflate(&stream_, Z_NO_FLUSH);
            }
            consumed += input.size() - stream_.avail_in;
            if (status == Z_STREAM_END)
                return consumed;
            if (status != Z_OK)
                return std::nullopt;  // not deflate data, or a CRC or size that disagrees
        }
    }

  private:
    z_stream stream_{};
    bool ready_ = false;
    std::unique_ptr<std::array<Bytef, kScratchBytes>> scratch_ =
        std::make_unique<std::array<Bytef, kScratchBytes>>();
};

bool StartsMember(FileWindow& file, uint64_t at) {
    return HasBytes(file.At(at, 3), 0, "\x1F\x8B\x08"sv);
}

}  // namespace

WalkResult WalkGzip(FileWindow& file) {
    Inflater inflater;
    uint64_t end = 0;
    // Each member moves on by at least its header and trailer.
    while (StartsMember(file, end)) {
        const auto member = inflater.Member(file, end);
        if (!member)
            break;
        end += *member;
    }
    return end > 0 ? WalkResult(end) : std::nullopt;
}

}  // namespace torvane::walks
