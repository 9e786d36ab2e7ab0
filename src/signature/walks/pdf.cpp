// PDF: the file runs to its last "%%EOF" and the end-of-line bytes after it. An "%%EOF" followed
// by more of the document (an object, a cross-reference section, a trailer or a comment, as in
// linearized and incrementally updated files) is not the end. Between the markers a sector that
// starts another file's signature ends the walk, except inside a stream, whose data may hold
// whole files (pictures, fonts, attachments).
#include <algorithm>
#include <cctype>
#include <string_view>
#include <vector>

#include "signature/byte_match.h"
#include "signature/carve_context.h"
#include "signature/file_window.h"
#include "signature/signature.h"
#include "signature/walks/walks.h"

namespace torvane::walks {

namespace {

constexpr std::string_view kEndOfFile = "%%EOF";
constexpr std::string_view kStream = "stream";
// Bytes of the previous sector kept in front of the next, so that no keyword is missed where it
// crosses a sector boundary.
constexpr size_t kCarry = 16;
constexpr size_t kLookAhead = 64;

bool IsSpace(uint8_t c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f';
}

bool IsDigit(uint8_t c) {
    return c >= '0' && c <= '9';
}

// "N G obj" at the start of `text`.
bool StartsObject(std::span<const uint8_t> text) {
    size_t i = 0;
    for (int number = 0; number < 2; ++number) {
        const size_t digits = i;
        while (i < text.size() && IsDigit(text[i]))
            ++i;
        if (i == digits || i >= text.size() || !IsSpace(text[i]))
            return false;
        while (i < text.size() && IsSpace(text[i]))
            ++i;
    }
    return HasBytes(text, i, "obj");
}

// True when the document goes on at `at`, after an end-of-file marker and its line end.
bool DocumentContinues(FileWindow& file, uint64_t at) {
    const auto ahead = file.At(at, kLookAhead);
    size_t i = 0;
    while (i < ahead.size() && IsSpace(ahead[i]))
        ++i;
    const auto text = ahead.subspan(i);
    if (text.empty())
        return false;
    if (IsDigit(text[0]))
        return StartsObject(text);
    return HasBytes(text, 0, "xref") || HasBytes(text, 0, "trailer") ||
           HasBytes(text, 0, "startxref") || (text[0] == '%' && !HasBytes(text, 0, "%PDF-"));
}

// The offset just past the end-of-line bytes at `at`.
uint64_t SkipLineEnd(FileWindow& file, uint64_t at) {
    const auto end = file.At(at, 2);
    if (HasBytes(end, 0, "\r\n"))
        return at + 2;
    return !end.empty() && (end[0] == '\n' || end[0] == '\r') ? at + 1 : at;
}

class PdfWalk {
  public:
    explicit PdfWalk(FileWindow& file)
        : file_(file),
          sectorSize_(file.context().SectorBytes()),
          text_(kCarry + static_cast<size_t>(sectorSize_)) {}

    WalkResult Run() {
        // One turn per sector of the file, up to the limit.
        for (uint64_t sector = 0; sector * sectorSize_ < file_.Limit(); ++sector) {
            const uint64_t offset = sector * sectorSize_;
            const auto bytes = file_.From(offset, static_cast<size_t>(sectorSize_));
            if (bytes.empty())
                break;
            const auto own = bytes.first(std::min<size_t>(bytes.size(), sectorSize_));
            CarveContext& context = file_.context();
            if (sector > 0 && !inStream_ && own.size() == sectorSize_) {
                context.currentLba = context.startLba + sector;
                if (IsBoundarySector(context, own))
                    break;
            }
            std::copy(own.begin(), own.end(), text_.begin() + static_cast<ptrdiff_t>(kCarry));
            if (Examine(offset, std::span<const uint8_t>(text_).first(kCarry + own.size())))
                return end_;
            std::copy_n(text_.begin() + static_cast<ptrdiff_t>(own.size()), kCarry, text_.begin());
        }
        return end_;
    }

  private:
    // Looks at the keywords ending in the sector at `offset` (its bytes follow kCarry bytes of
    // the one before in `text`). True when the file's end is found.
    bool Examine(uint64_t offset, std::span<const uint8_t> text) {
        size_t from = 0;
        while (true) {
            const size_t stream = FindBytes(text, kStream, from);
            const size_t eof = FindBytes(text, kEndOfFile, from);
            const size_t at = std::min(stream, eof);
            if (at == kNotFound)
                return false;
            from = at + 1;
            const size_t length = at == stream ? kStream.size() : kEndOfFile.size();
            if (at + length <= kCarry)
                continue;  // seen with the sector before
            if (at == stream) {
                const bool ends = at >= 3 && HasBytes(text, at - 3, "end");
                const size_t next = at + kStream.size();
                inStream_ =
                    !ends && (next >= text.size() || text[next] == '\r' || text[next] == '\n');
                continue;
            }
            if (inStream_)
                continue;
            const uint64_t marker = offset + at - kCarry;
            const uint64_t end = SkipLineEnd(file_, marker + kEndOfFile.size());
            end_ = end;
            if (!DocumentContinues(file_, end))
                return true;
        }
    }

    FileWindow& file_;
    uint64_t sectorSize_;
    std::vector<uint8_t> text_;
    bool inStream_ = false;
    WalkResult end_;
};

}  // namespace

WalkResult WalkPdf(FileWindow& file) {
    if (!HasBytes(file.At(0, 5), 0, "%PDF-"))
        return std::nullopt;
    return PdfWalk(file).Run();
}

}  // namespace torvane::walks
