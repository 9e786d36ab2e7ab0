// CPPT: pptx-family and odp from their XML, ppt from its text records.
#include <algorithm>
#include <charconv>
#include <map>

#include "preview/archive_reader.h"
#include "preview/compound_file_reader.h"
#include "preview/document_file.h"
#include "preview/document_views.h"
#include "preview/ppt_text.h"
#include "preview/slide_xml_text.h"

namespace torvane::preview {

namespace {

constexpr size_t kMaxSlideBytes = 4 * 1024 * 1024;
constexpr size_t kMaxContentBytes = 16 * 1024 * 1024;
// Pictures have a stream of their own: the slides' records stay small even in big files.
constexpr size_t kMaxLegacyFileBytes = 64 * 1024 * 1024;
constexpr size_t kMaxDocumentStreamBytes = 16 * 1024 * 1024;

// N of "ppt/slides/slideN.xml", 0 for any other member.
uint32_t SlideNumber(std::string_view name) {
    constexpr std::string_view kPrefix = "ppt/slides/slide", kSuffix = ".xml";
    if (!name.starts_with(kPrefix) || !name.ends_with(kSuffix))
        return 0;
    const std::string_view digits =
        name.substr(kPrefix.size(), name.size() - kPrefix.size() - kSuffix.size());
    uint32_t number = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    return error == std::errc() && end == digits.data() + digits.size() ? number : 0;
}

void AppendFrames(const std::vector<QString>& frames, QString* text) {
    for (const QString& frame : frames) {
        text->append(frame);
        text->append(u'\n');
    }
}

ErrorCode PackageText(const std::filesystem::path& path, const Deadline& deadline, QString* text) {
    const ArchiveInput input{path, {}};
    // First pass: names only, to pick the slides with the lowest numbers.
    std::vector<uint32_t> numbers;
    bool openDocument = false;
    std::map<std::string, std::string> none;
    ErrorCode read = ReadZipMembers(
        input,
        [&](std::string_view name) {
            if (const uint32_t number = SlideNumber(name); number != 0)
                numbers.push_back(number);
            openDocument = openDocument || name == "content.xml";
            return false;
        },
        0, deadline, &none);
    if (read != err::kSuccess)
        return read;
    if (numbers.empty()) {
        if (!openDocument)
            return err::kInvalidParameter;
        std::map<std::string, std::string> content;
        read = ReadZipMembers(
            input, [](std::string_view name) { return name == "content.xml"; }, kMaxContentBytes,
            deadline, &content);
        if (read != err::kSuccess)
            return read;
        for (const SlideFrames& slide :
             OpenDocumentSlideFrames(content["content.xml"], CPPT::kMaxSlides, deadline))
            AppendFrames(slide, text);
        return err::kSuccess;
    }
    std::sort(numbers.begin(), numbers.end());
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
    numbers.resize(std::min(numbers.size(), CPPT::kMaxSlides));
    std::map<std::string, std::string> slides;
    read = ReadZipMembers(
        input,
        [&](std::string_view name) {
            return std::binary_search(numbers.begin(), numbers.end(), SlideNumber(name));
        },
        kMaxSlideBytes, deadline, &slides);
    if (read != err::kSuccess)
        return read;
    for (const uint32_t number : numbers) {
        const auto slide = slides.find("ppt/slides/slide" + std::to_string(number) + ".xml");
        if (slide != slides.end())
            AppendFrames(PresentationSlideFrames(slide->second, deadline), text);
    }
    return err::kSuccess;
}

ErrorCode LegacyText(const std::filesystem::path& path, const Deadline& deadline, QString* text) {
    std::string file;
    if (const ErrorCode read = ReadFileStart(path, kMaxLegacyFileBytes, &file))
        return read;
    const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(file.data()),
                                         file.size());
    CompoundFileReader compound;
    if (const ErrorCode opened = compound.Open(bytes))
        return opened;
    std::vector<uint8_t> stream;
    if (compound.ReadStream(u"PowerPoint Document", kMaxDocumentStreamBytes, &stream) !=
        err::kSuccess)
        return err::kInvalidParameter;
    for (const PptSlideFrames& slide : PowerPointSlideFrames(stream, CPPT::kMaxSlides, deadline))
        AppendFrames(slide, text);
    return err::kSuccess;
}

}  // namespace

ErrorCode CPPT::Convert(const std::filesystem::path& path, QString* text) {
    return ConvertDocument(path, options_.timeLimit, {PackageText, LegacyText, nullptr, nullptr},
                           text);
}

}  // namespace torvane::preview
