#include "imaging/rescue_map.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <iterator>

#include "platform/file_handle.h"

namespace torvane {

namespace {

namespace fs = std::filesystem;

constexpr uint64_t kMaxMapFileBytes = uint64_t{256} << 20;

bool IsAreaStatus(char c) {
    return c == '?' || c == '*' || c == '/' || c == '-' || c == '+';
}

bool IsPhase(char c) {
    // 'F' and 'G' are ddrescue's fill and generate modes; a copy continues as from the start.
    return IsAreaStatus(c) || c == 'F' || c == 'G';
}

// A number as C's strtoull reads it with base 0 (0x hex, leading 0 octal, else decimal),
// refusing overflow and trailing characters.
bool ParseNumber(std::string_view text, uint64_t* out) {
    unsigned base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    } else if (text.size() > 1 && text[0] == '0') {
        base = 8;
        text.remove_prefix(1);
    }
    if (text.empty())
        return false;
    uint64_t value = 0;
    for (const char c : text) {
        unsigned digit = 0;
        if (c >= '0' && c <= '9')
            digit = static_cast<unsigned>(c - '0');
        else if (c >= 'a' && c <= 'f')
            digit = static_cast<unsigned>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            digit = static_cast<unsigned>(c - 'A' + 10);
        else
            return false;
        if (digit >= base || value > (UINT64_MAX - digit) / base)
            return false;
        value = value * base + digit;
    }
    *out = value;
    return true;
}

// Splits a line into at most `max` blank-separated fields; false when it has more.
bool SplitFields(std::string_view line, std::string_view* fields, size_t max, size_t* count) {
    *count = 0;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r'))
            ++i;
        if (i == line.size())
            break;
        const size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r')
            ++i;
        if (*count == max)
            return false;
        fields[(*count)++] = line.substr(start, i - start);
    }
    return true;
}

void AppendHex(std::string* out, uint64_t value, int width) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%0*llX", width, static_cast<unsigned long long>(value));
    *out += text;
}

ErrorCode Fail(ErrorCode code) {
    SetLastError(code);
    return code;
}

}  // namespace

RescueMap::RescueMap(uint64_t size) : size_(size) {
    if (size != 0) {
        blocks_.emplace(0, Block{size, AreaStatus::kNonTried});
        Add(AreaStatus::kNonTried, size, 1);
    }
}

size_t RescueMap::Index(AreaStatus status) {
    switch (status) {
        case AreaStatus::kNonTried: return 0;
        case AreaStatus::kNonTrimmed: return 1;
        case AreaStatus::kNonScraped: return 2;
        case AreaStatus::kBadSector: return 3;
        case AreaStatus::kFinished: return 4;
    }
    return 0;
}

void RescueMap::Add(AreaStatus status, uint64_t bytes, int64_t areas) {
    bytes_[Index(status)] += bytes;
    areas_[Index(status)] += static_cast<uint64_t>(areas);
}

void RescueMap::SplitAt(uint64_t pos) {
    if (pos == 0 || pos >= size_)
        return;
    auto it = std::prev(blocks_.upper_bound(pos));
    if (it->first == pos)
        return;
    const uint64_t tail = it->first + it->second.size - pos;
    it->second.size -= tail;
    blocks_.emplace_hint(std::next(it), pos, Block{tail, it->second.status});
    Add(it->second.status, 0, 1);
}

void RescueMap::Set(uint64_t pos, uint64_t size, AreaStatus status) {
    if (pos >= size_ || size == 0)
        return;
    const uint64_t end = size > size_ - pos ? size_ : pos + size;
    SplitAt(pos);
    SplitAt(end);
    auto it = blocks_.find(pos);
    while (it != blocks_.end() && it->first < end) {
        Add(it->second.status, 0 - it->second.size, -1);
        it = blocks_.erase(it);
    }
    it = blocks_.emplace_hint(it, pos, Block{end - pos, status});
    Add(status, end - pos, 1);
    // Merge with the neighbours of the same status.
    if (auto next = std::next(it); next != blocks_.end() && next->second.status == status) {
        it->second.size += next->second.size;
        blocks_.erase(next);
        Add(status, 0, -1);
    }
    if (it != blocks_.begin()) {
        auto prev = std::prev(it);
        if (prev->second.status == status) {
            prev->second.size += it->second.size;
            blocks_.erase(it);
            Add(status, 0, -1);
        }
    }
}

RescueArea RescueMap::AreaAt(uint64_t pos) const {
    auto it = std::prev(blocks_.upper_bound(pos));
    return RescueArea{it->first, it->second.size, it->second.status};
}

bool RescueMap::NextArea(uint64_t from, AreaStatus status, RescueArea* out) const {
    if (from >= size_)
        return false;
    for (auto it = std::prev(blocks_.upper_bound(from)); it != blocks_.end(); ++it) {
        if (it->second.status != status)
            continue;
        const uint64_t start = std::max(it->first, from);
        *out = RescueArea{start, it->first + it->second.size - start, status};
        return true;
    }
    return false;
}

ErrorCode ParseRescueMap(std::string_view text, uint64_t size, RescueMap* out, std::string* error) {
    RescueMap map(size);
    bool haveStatusLine = false;
    uint64_t covered = 0;  // where the previous block ended
    size_t lineNumber = 0;
    auto bad = [&](const std::string& what) {
        *error = "line " + std::to_string(lineNumber) + ": " + what;
        return Fail(err::kInvalidParameter);
    };
    while (!text.empty()) {
        ++lineNumber;
        const size_t newline = text.find('\n');
        std::string_view line = text.substr(0, newline);
        text.remove_prefix(newline == std::string_view::npos ? text.size() : newline + 1);
        if (const size_t hash = line.find('#'); hash != std::string_view::npos)
            line = line.substr(0, hash);
        std::string_view fields[3];
        size_t count = 0;
        if (!SplitFields(line, fields, 3, &count))
            return bad("too many fields");
        if (count == 0)
            continue;
        if (!haveStatusLine) {
            // current_pos current_status [current_pass]
            uint64_t pos = 0;
            uint64_t pass = 1;
            if (count < 2 || !ParseNumber(fields[0], &pos) || fields[1].size() != 1 ||
                !IsPhase(fields[1][0]) || (count == 3 && !ParseNumber(fields[2], &pass)) ||
                pass < 1 || pass > 1000) {
                return bad("not a status line (current_pos current_status [current_pass])");
            }
            const char phase = fields[1][0];
            map.phase = phase == 'F' || phase == 'G' ? RescuePhase::kCopying
                                                     : static_cast<RescuePhase>(phase);
            map.pass = static_cast<int>(pass);
            map.currentPos = std::min(pos, size);
            haveStatusLine = true;
            continue;
        }
        uint64_t pos = 0;
        uint64_t length = 0;
        if (count != 3 || !ParseNumber(fields[0], &pos) || !ParseNumber(fields[1], &length) ||
            fields[2].size() != 1 || !IsAreaStatus(fields[2][0])) {
            return bad("not a block (pos size status)");
        }
        if (pos < covered)
            return bad("block overlaps the one before it or is out of order");
        if (length > UINT64_MAX - pos || pos + length > size)
            return bad("block ends past the end of the source (" + std::to_string(size) +
                       " bytes)");
        map.Set(pos, length, static_cast<AreaStatus>(fields[2][0]));
        covered = pos + length;
    }
    map.listedEnd = covered;
    if (!haveStatusLine) {
        *error = "no status line: not a map";
        return Fail(err::kInvalidParameter);
    }
    *out = std::move(map);
    return Fail(err::kSuccess);
}

std::string FormatRescueMap(const RescueMap& map, std::string_view program) {
    std::string text = "# Mapfile. Created by ";
    text += program;
    text += "\n# current_pos  current_status  current_pass\n";
    AppendHex(&text, map.currentPos, 8);
    text += "     ";
    text += static_cast<char>(map.phase);
    text += "               " + std::to_string(map.pass) + "\n#      pos        size  status\n";
    map.ForEach([&](const RescueArea& area) {
        AppendHex(&text, area.pos, 8);
        text += "  ";
        AppendHex(&text, area.size, 8);
        text += "  ";
        text += static_cast<char>(area.status);
        text += '\n';
    });
    return text;
}

ErrorCode LoadRescueMap(const fs::path& path, uint64_t size, RescueMap* out, std::string* error) {
    FileHandle file;
    if (const ErrorCode rc = FileHandle::OpenReadOnly(path, &file); rc != err::kSuccess) {
        *error = "cannot open it";
        return rc;
    }
    uint64_t bytes = 0;
    if (const ErrorCode rc = file.Size(&bytes); rc != err::kSuccess) {
        *error = "cannot measure it";
        return rc;
    }
    if (bytes > kMaxMapFileBytes) {
        *error = "larger than any map of a disk (" + std::to_string(bytes) + " bytes)";
        return Fail(err::kInvalidParameter);
    }
    std::string text(static_cast<size_t>(bytes), '\0');
    size_t done = 0;
    while (done < text.size()) {
        size_t got = 0;
        auto* data = reinterpret_cast<uint8_t*>(text.data()) + done;
        if (const ErrorCode rc = file.ReadAt(done, {data, text.size() - done}, &got);
            rc != err::kSuccess) {
            *error = "cannot read it";
            return rc;
        }
        if (got == 0)
            break;
        done += got;
    }
    text.resize(done);
    return ParseRescueMap(text, size, out, error);
}

ErrorCode SaveRescueMap(const fs::path& path, const RescueMap& map, std::string_view program) {
    const std::string text = FormatRescueMap(map, program);
    fs::path temporary = path;
    temporary += ".tmp";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return SetLastErrorFromErrno(errno);
    FileHandle file(fd);
    if (const ErrorCode rc =
            file.Write({reinterpret_cast<const uint8_t*>(text.data()), text.size()});
        rc != err::kSuccess) {
        return rc;
    }
    if (const ErrorCode rc = file.Flush(); rc != err::kSuccess)
        return rc;
    file.Close();
    if (::rename(temporary.c_str(), path.c_str()) != 0)
        return SetLastErrorFromErrno(errno);
    fs::path folder = path.parent_path();
    if (folder.empty())
        folder = ".";
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return Fail(err::kSuccess);
}

}  // namespace torvane
