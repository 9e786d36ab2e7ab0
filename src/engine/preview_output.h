// Where a preview extraction puts a file's data.
//
// Pictures go to ".tmp.jpg" and audio or video to ".tmp.avi" in the scan-log root, where the
// viewers pick them up; documents and archives go to a file of their own name with a leading dot
// there; everything else goes into the caller's buffer. The files are hidden (a leading dot), as
// they are scratch copies nobody should mistake for recovered files. The engine reads the data
// and hands it over piece by piece.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "platform/error.h"
#include "platform/file_handle.h"

namespace torvane {

inline constexpr std::string_view kPreviewPictureFile = ".tmp.jpg";
inline constexpr std::string_view kPreviewMediaFile = ".tmp.avi";
// The name a document's preview file gets: its own safe name after a dot.
std::string PreviewDocumentFileName(std::string_view name);

enum class PreviewDestination { kBuffer, kDocumentFile, kPictureFile, kMediaFile };

// The destination the extension of `name` calls for.
PreviewDestination ChoosePreviewDestination(std::string_view name);

class PreviewOutput {
  public:
    // Picks the destination of a file named `name`. For a file destination the root is created
    // when missing, an old file of that name is deleted and a new one is created (mode 0600).
    // Returns the error of that; the buffer destination cannot fail.
    ErrorCode Open(std::string_view name, std::span<uint8_t> buffer,
                   const std::filesystem::path& scanLogRoot);
    bool ToFile() const { return destination_ != PreviewDestination::kBuffer; }
    PreviewDestination destination() const { return destination_; }
    // Bytes to extract of a file of `size`: all of them into a file, at most the buffer's
    // capacity into the buffer.
    uint64_t Amount(uint64_t size) const;
    // Writes the bytes to the file, or appends them to the buffer cut at its capacity.
    ErrorCode Deliver(std::span<const uint8_t> bytes);
    // Bytes written or placed so far.
    uint64_t Delivered() const { return delivered_; }
    // Ends the extraction: closes the file, and deletes it when `result` is not 0. *path gets the
    // file's path on success and "" otherwise (or for the buffer); *byteCount the bytes placed
    // in the buffer (0 for a file).
    void Finish(ErrorCode result, std::string* path, size_t* byteCount);

  private:
    PreviewDestination destination_ = PreviewDestination::kBuffer;
    std::filesystem::path filePath_;
    FileHandle file_;
    std::span<uint8_t> buffer_;
    uint64_t delivered_ = 0;
};

}  // namespace torvane
