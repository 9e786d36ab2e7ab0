#include "preview/document_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace torvane::preview {

ErrorCode ReadFileStart(const std::filesystem::path& path, size_t maxBytes, std::string* bytes) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return ErrorFromErrno(errno, IoDirection::kRead);
    // Sized by the file, not the bound: most documents are far smaller than it.
    struct stat status {};
    if (fstat(fd, &status) == 0 && status.st_size >= 0)
        maxBytes = std::min(maxBytes, static_cast<size_t>(status.st_size) + 1);
    std::string read;
    read.resize(maxBytes);
    size_t filled = 0;
    ErrorCode result = err::kSuccess;
    // Each pass adds bytes or ends at the end of the file or an error.
    while (filled < maxBytes) {
        const ssize_t got = ::read(fd, read.data() + filled, maxBytes - filled);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            result = ErrorFromErrno(errno, IoDirection::kRead);
            break;
        }
        if (got == 0)
            break;
        filled += static_cast<size_t>(got);
    }
    close(fd);
    if (result != err::kSuccess)
        return result;
    read.resize(filled);
    *bytes = std::move(read);
    return err::kSuccess;
}

DocumentContainer DetectContainer(std::string_view start) {
    using namespace std::string_view_literals;
    if (start.starts_with("PK\x03\x04"sv))
        return DocumentContainer::kZip;
    if (start.starts_with("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"sv))
        return DocumentContainer::kCompoundFile;
    if (start.starts_with("{\\rtf"sv))
        return DocumentContainer::kRtf;
    return DocumentContainer::kOther;
}

DocumentContainer DetectContainer(const std::filesystem::path& path) {
    std::string start;
    if (ReadFileStart(path, 8, &start) != err::kSuccess)
        return DocumentContainer::kOther;
    return DetectContainer(std::string_view(start));
}

ErrorCode ConvertDocument(const std::filesystem::path& path, std::chrono::milliseconds timeLimit,
                          const DocumentReaders& readers, QString* text) {
    const Deadline deadline(timeLimit);
    const DocumentReader* reader = &readers.other;
    switch (DetectContainer(path)) {
        case DocumentContainer::kZip: reader = &readers.zip; break;
        case DocumentContainer::kCompoundFile: reader = &readers.compoundFile; break;
        case DocumentContainer::kRtf: reader = &readers.rtf; break;
        case DocumentContainer::kOther: break;
    }
    if (!*reader)
        return err::kInvalidParameter;
    QString converted;
    const ErrorCode result = (*reader)(path, deadline, &converted);
    if (result != err::kSuccess)
        return result;
    if (deadline.Passed())
        return err::kTimeout;
    *text = std::move(converted);
    return err::kSuccess;
}

}  // namespace torvane::preview
