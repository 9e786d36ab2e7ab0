#include "preview/archive_reader.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>

namespace torvane::preview {

namespace {

constexpr size_t kReadBlock = 64 * 1024;

}  // namespace

// The input as libarchive's callbacks see it: a file descriptor or a byte span, the position,
// and the deadline every read and seek checks.
struct ArchiveReader::Input {
    int fd = -1;
    std::span<const uint8_t> bytes;
    int64_t size = 0;
    int64_t position = 0;
    const Deadline* deadline = nullptr;
    bool timedOut = false;
    std::array<uint8_t, kReadBlock> block{};

    ~Input() {
        if (fd >= 0)
            close(fd);
    }

    static la_ssize_t Read(archive* a, void* data, const void** buffer) {
        auto* self = static_cast<Input*>(data);
        if (self->deadline->Passed()) {
            self->timedOut = true;
            archive_set_error(a, ETIMEDOUT, "time limit");
            return -1;
        }
        if (self->position >= self->size)
            return 0;
        const size_t want = static_cast<size_t>(
            std::min<int64_t>(static_cast<int64_t>(kReadBlock), self->size - self->position));
        if (self->fd < 0) {
            *buffer = self->bytes.data() + self->position;
            self->position += static_cast<int64_t>(want);
            return static_cast<la_ssize_t>(want);
        }
        const ssize_t got = pread(self->fd, self->block.data(), want, self->position);
        if (got < 0) {
            archive_set_error(a, errno, "read failed");
            return -1;
        }
        *buffer = self->block.data();
        self->position += got;
        return got;
    }

    static la_int64_t Seek(archive*, void* data, la_int64_t offset, int whence) {
        auto* self = static_cast<Input*>(data);
        int64_t target = offset;
        if (whence == SEEK_CUR)
            target = self->position + offset;
        else if (whence == SEEK_END)
            target = self->size + offset;
        if (target < 0 || target > self->size)
            return ARCHIVE_FATAL;
        self->position = target;
        return target;
    }

    static la_int64_t Skip(archive* a, void* data, la_int64_t request) {
        auto* self = static_cast<Input*>(data);
        const int64_t step = std::min<int64_t>(request, self->size - self->position);
        if (step <= 0)
            return 0;
        return Seek(a, data, step, SEEK_CUR) == ARCHIVE_FATAL ? 0 : step;
    }
};

ArchiveReader::ArchiveReader() : input_(std::make_unique<Input>()) {}

ArchiveReader::~ArchiveReader() {
    if (archive_ != nullptr)
        archive_read_free(archive_);
}

ErrorCode ArchiveReader::Open(const ArchiveInput& input, ArchiveFormats formats,
                              const Deadline& deadline, std::unique_ptr<ArchiveReader>* reader) {
    std::unique_ptr<ArchiveReader> opened(new ArchiveReader());
    Input& in = *opened->input_;
    in.deadline = &deadline;
    if (input.path.empty()) {
        in.bytes = input.bytes;
        in.size = static_cast<int64_t>(input.bytes.size());
    } else {
        in.fd = open(input.path.c_str(), O_RDONLY | O_CLOEXEC);
        if (in.fd < 0)
            return ErrorFromErrno(errno, IoDirection::kRead);
        const off_t end = lseek(in.fd, 0, SEEK_END);
        if (end < 0)
            return ErrorFromErrno(errno, IoDirection::kRead);
        in.size = end;
    }

    archive* a = archive_read_new();
    if (a == nullptr)
        return err::kNotEnoughMemory;
    opened->archive_ = a;
    if (formats == ArchiveFormats::kZip) {
        archive_read_support_format_zip(a);
    } else {
        // Formats named one by one: mtree, which "format all" includes, would read the files a
        // text names on this machine's own disks. Compression filters are the built-in ones
        // only, none that runs an outside program.
        archive_read_support_format_7zip(a);
        archive_read_support_format_ar(a);
        archive_read_support_format_cab(a);
        archive_read_support_format_cpio(a);
        archive_read_support_format_iso9660(a);
        archive_read_support_format_lha(a);
        archive_read_support_format_rar(a);
        archive_read_support_format_rar5(a);
        archive_read_support_format_tar(a);
        archive_read_support_format_xar(a);
        archive_read_support_format_zip(a);
        archive_read_support_format_raw(a);
        archive_read_support_filter_gzip(a);
        archive_read_support_filter_bzip2(a);
        archive_read_support_filter_xz(a);
        archive_read_support_filter_lzma(a);
        archive_read_support_filter_zstd(a);
        archive_read_support_filter_compress(a);
        archive_read_support_filter_uu(a);
    }
    archive_read_set_callback_data(a, &in);
    archive_read_set_read_callback(a, &Input::Read);
    archive_read_set_seek_callback(a, &Input::Seek);
    archive_read_set_skip_callback(a, &Input::Skip);
    if (archive_read_open1(a) != ARCHIVE_OK)
        return in.timedOut ? err::kTimeout : err::kInvalidParameter;
    *reader = std::move(opened);
    return err::kSuccess;
}

ErrorCode ArchiveReader::ErrorOfLastCall() const {
    return input_->timedOut ? err::kTimeout : err::kInvalidParameter;
}

ErrorCode ArchiveReader::Next(ArchiveEntry* entry) {
    archive_entry* header = nullptr;
    const int status = archive_read_next_header(archive_, &header);
    if (status == ARCHIVE_EOF)
        return err::kHandleEof;
    if (status != ARCHIVE_OK && status != ARCHIVE_WARN)
        return ErrorOfLastCall();
    ArchiveEntry read;
    if (const char* name = archive_entry_pathname_utf8(header))
        read.name = name;
    else if (const char* raw = archive_entry_pathname(header))
        read.name = raw;
    read.sizeKnown = archive_entry_size_is_set(header) != 0;
    read.size = read.sizeKnown ? archive_entry_size(header) : 0;
    read.isFolder = archive_entry_filetype(header) == AE_IFDIR;
    read.modifiedKnown = archive_entry_mtime_is_set(header) != 0;
    read.modified = read.modifiedKnown ? archive_entry_mtime(header) : 0;
    *entry = std::move(read);
    return err::kSuccess;
}

ErrorCode ArchiveReader::ReadData(size_t cap, std::string* data, bool* cut) {
    data->clear();
    *cut = false;
    std::array<char, 16 * 1024> chunk{};
    // Bounded by the cap: each pass adds at least one byte or ends.
    while (data->size() < cap) {
        const size_t want = std::min(chunk.size(), cap - data->size());
        const la_ssize_t got = archive_read_data(archive_, chunk.data(), want);
        if (got == 0)
            return err::kSuccess;
        if (got < 0)
            return input_->timedOut ? err::kTimeout : err::kReadFault;
        data->append(chunk.data(), static_cast<size_t>(got));
    }
    char probe = 0;
    const la_ssize_t more = archive_read_data(archive_, &probe, 1);
    *cut = more > 0;
    if (more < 0 && input_->timedOut)
        return err::kTimeout;
    return err::kSuccess;
}

bool ArchiveReader::IsBareStream() const {
    return archive_format(archive_) == ARCHIVE_FORMAT_RAW;
}

bool ArchiveReader::IsCompressed() const {
    // Filter 0 is the outermost; a plain file has only the "none" filter.
    return archive_filter_count(archive_) > 0 &&
           archive_filter_code(archive_, 0) != ARCHIVE_FILTER_NONE;
}

ErrorCode ReadZipMembers(const ArchiveInput& input,
                         const std::function<bool(std::string_view)>& wanted, size_t capPerEntry,
                         const Deadline& deadline, std::map<std::string, std::string>* members) {
    std::unique_ptr<ArchiveReader> reader;
    if (const ErrorCode opened =
            ArchiveReader::Open(input, ArchiveFormats::kZip, deadline, &reader))
        return opened;
    ArchiveEntry entry;
    // One header per pass; libarchive stops at the central directory's end or at damage.
    for (;;) {
        const ErrorCode next = reader->Next(&entry);
        if (next == err::kHandleEof)
            break;
        if (next == err::kTimeout)
            return next;
        if (next != err::kSuccess)
            break;  // damage after some members: keep those
        if (entry.isFolder || !wanted(entry.name))
            continue;
        std::string data;
        bool cut = false;
        const ErrorCode read = reader->ReadData(capPerEntry, &data, &cut);
        if (read == err::kTimeout)
            return read;
        (*members)[entry.name] = std::move(data);
    }
    return err::kSuccess;
}

}  // namespace torvane::preview
