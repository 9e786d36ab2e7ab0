#include "engine/preview_output.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "engine/file_types.h"
#include "engine/recovery_target.h"
#include "platform/path.h"
#include "platform/text.h"

namespace torvane {
namespace {

constexpr size_t kNameBytesLimit = 255;

}  // namespace

std::string PreviewDocumentFileName(std::string_view name) {
    return "." + SafeComponentName(name);
}

PreviewDestination ChoosePreviewDestination(std::string_view name) {
    bool hasDot = false;
    const std::string extension = ToLowerAscii(ExtensionAfterLastDot(name, &hasDot));
    if (!hasDot)
        return PreviewDestination::kBuffer;
    // The order decides for an extension found in several lists: media wins over pictures, and
    // pictures over documents.
    if (ExtensionInList(extension, AudioTypeList) || ExtensionInList(extension, VideoTypeList))
        return PreviewDestination::kMediaFile;
    if (ExtensionInList(extension, PhotoTypeList))
        return PreviewDestination::kPictureFile;
    if (ExtensionInList(extension, PreviewDocumentList))
        return PreviewDestination::kDocumentFile;
    return PreviewDestination::kBuffer;
}

ErrorCode PreviewOutput::Open(std::string_view name, std::span<uint8_t> buffer,
                              const std::filesystem::path& scanLogRoot) {
    file_.Close();
    filePath_.clear();
    buffer_ = buffer;
    delivered_ = 0;
    destination_ = ChoosePreviewDestination(name);
    std::string fileName;
    switch (destination_) {
        case PreviewDestination::kBuffer: return err::kSuccess;
        case PreviewDestination::kPictureFile: fileName = kPreviewPictureFile; break;
        case PreviewDestination::kMediaFile: fileName = kPreviewMediaFile; break;
        case PreviewDestination::kDocumentFile: fileName = PreviewDocumentFileName(name); break;
    }
    if (fileName.size() > kNameBytesLimit) {
        // A name the file system cannot hold: the preview reads it from the buffer instead.
        destination_ = PreviewDestination::kBuffer;
        return err::kSuccess;
    }
    if (const ErrorCode code = CreateFolderTree(scanLogRoot))
        return code;
    filePath_ = scanLogRoot / fileName;
    if (::unlink(filePath_.c_str()) != 0 && errno != ENOENT)
        return SetLastErrorFromErrno(errno);
    return FileHandle::OpenReadWrite(filePath_, &file_, 0600);
}

uint64_t PreviewOutput::Amount(uint64_t size) const {
    return ToFile() ? size : std::min<uint64_t>(size, buffer_.size());
}

ErrorCode PreviewOutput::Deliver(std::span<const uint8_t> bytes) {
    if (ToFile()) {
        const ErrorCode code = file_.Write(bytes);
        if (code == err::kSuccess)
            delivered_ += bytes.size();
        return code;
    }
    // Cannot wrap, because delivered_ never passes the buffer's size. With a buffer of 4096 and
    // 4000 delivered, a piece of 200 has room for 96; later pieces add nothing but still return
    // success.
    const size_t room = buffer_.size() - static_cast<size_t>(delivered_);
    const size_t taken = std::min(room, bytes.size());
    if (taken > 0)
        std::memcpy(buffer_.data() + delivered_, bytes.data(), taken);
    delivered_ += taken;
    return err::kSuccess;
}

void PreviewOutput::Finish(ErrorCode result, std::string* path, size_t* byteCount) {
    if (ToFile()) {
        file_.Close();
        // The path is still empty when Open failed at creating the root, and then there is nothing
        // to delete.
        if (result != err::kSuccess && !filePath_.empty())
            ::unlink(filePath_.c_str());
    }
    if (path != nullptr)
        *path = ToFile() && result == err::kSuccess ? filePath_.string() : std::string();
    if (byteCount != nullptr)
        *byteCount = ToFile() ? 0 : static_cast<size_t>(delivered_);
}

}  // namespace torvane
