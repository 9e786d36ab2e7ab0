// CWord: docx-family and odt from their XML, rtf by our own reader, doc and dot through catdoc.
#include <map>

#include "preview/archive_reader.h"
#include "preview/document_file.h"
#include "preview/document_views.h"
#include "preview/document_xml_text.h"
#include "preview/outside_program.h"
#include "preview/rtf_text.h"

namespace torvane::preview {

namespace {

// Inflated bytes read of the body part: 2048 characters of text come early in any real
// document, and a bomb stops here.
constexpr size_t kMaxPartBytes = 4 * 1024 * 1024;
constexpr size_t kMaxRtfBytes = 4 * 1024 * 1024;
constexpr size_t kMaxProgramOutput = 64 * 1024;

ErrorCode PackageText(const std::filesystem::path& path, const Deadline& deadline, QString* text) {
    std::map<std::string, std::string> parts;
    const ErrorCode read = ReadZipMembers(
        ArchiveInput{path, {}},
        [](std::string_view name) { return name == "word/document.xml" || name == "content.xml"; },
        kMaxPartBytes, deadline, &parts);
    if (read != err::kSuccess)
        return read;
    if (const auto word = parts.find("word/document.xml");
        word != parts.end() && !word->second.empty())
        *text = WordprocessingText(word->second, CWord::kMaxChars, deadline);
    else if (const auto odf = parts.find("content.xml"); odf != parts.end() && !odf->second.empty())
        *text = OpenDocumentText(odf->second, CWord::kMaxChars, deadline);
    else
        return err::kInvalidParameter;
    return err::kSuccess;
}

ErrorCode LegacyText(const std::filesystem::path& path, const Deadline& deadline, QString* text) {
    OutsideProgramResult run;
    const ErrorCode ran = RunOutsideProgram({"catdoc", "-d", "utf-8", "-w", path.string()},
                                            deadline, kMaxProgramOutput, &run);
    if (ran != err::kSuccess)
        return ran;
    if (run.output.empty() && run.exitStatus != 0)
        return err::kInvalidParameter;
    *text = QString::fromUtf8(run.output.data(), static_cast<qsizetype>(run.output.size()));
    return err::kSuccess;
}

ErrorCode RtfFileText(const std::filesystem::path& path, const Deadline& deadline, QString* text) {
    std::string rtf;
    if (const ErrorCode read = ReadFileStart(path, kMaxRtfBytes, &rtf))
        return read;
    *text = RtfText(rtf, CWord::kMaxChars, deadline);
    return err::kSuccess;
}

}  // namespace

ErrorCode CWord::Convert(const std::filesystem::path& path, QString* text) {
    QString converted;
    if (const ErrorCode result = ConvertDocument(
            path, options_.timeLimit, {PackageText, LegacyText, RtfFileText, nullptr}, &converted))
        return result;
    converted.truncate(kMaxChars);
    if (!converted.isEmpty() && converted.back().isHighSurrogate())
        converted.chop(1);
    *text = converted;
    return err::kSuccess;
}

}  // namespace torvane::preview
