// CZIP: an archive's listing from libarchive, laid out as an archiver's "l" command prints it:
// a line of dashes, one line per entry (date, attributes, size, name), a closing line of
// dashes and the totals.
#include <ctime>

#include "preview/archive_reader.h"
#include "preview/document_views.h"

namespace torvane::preview {

namespace {

constexpr auto kRule = "------------------- ----- ------------  ------------------------\n";

QString DateText(const ArchiveEntry& entry) {
    if (!entry.modifiedKnown)
        return QString(19, u' ');
    tm local{};
    if (localtime_r(&entry.modified, &local) == nullptr)
        return QString(19, u' ');
    char buffer[32];
    strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S", &local);
    return QString::fromLatin1(buffer);
}

// Control characters of a hostile name would break the layout.
QString SafeName(const std::string& name) {
    QString text =
        QString::fromUtf8(name.data(), static_cast<qsizetype>(std::min<size_t>(name.size(), 1024)));
    for (QChar& c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            c = u'?';
    }
    return text;
}

QString EntryLine(const ArchiveEntry& entry, const QString& name) {
    const QString size =
        entry.sizeKnown && !entry.isFolder ? QString::number(entry.size) : QString();
    return QStringLiteral("%1 %2 %3  %4\n")
        .arg(DateText(entry), entry.isFolder ? QStringLiteral("D....") : QStringLiteral("....A"))
        .arg(size, 12)
        .arg(name);
}

}  // namespace

ErrorCode CZIP::Convert(const std::filesystem::path& path, QString* text) {
    const Deadline deadline(options_.timeLimit);
    std::unique_ptr<ArchiveReader> reader;
    if (const ErrorCode opened =
            ArchiveReader::Open(ArchiveInput{path, {}}, ArchiveFormats::kAny, deadline, &reader))
        return opened;
    QString listing = QString::fromLatin1(kRule);
    int64_t totalBytes = 0;
    size_t files = 0, folders = 0;
    bool stopped = false;
    ErrorCode last = err::kSuccess;
    // At most kMaxEntries headers, and the listing's length is checked after each line.
    for (size_t entries = 0;; ++entries) {
        if (entries == kMaxEntries || listing.size() >= kMaxListingChars) {
            stopped = true;
            break;
        }
        ArchiveEntry entry;
        last = reader->Next(&entry);
        if (last != err::kSuccess)
            break;
        if (reader->IsBareStream()) {
            // A compressed single file: its name is the archive's own without the suffix.
            if (!reader->IsCompressed())
                return err::kInvalidParameter;
            entry.name = path.stem().string();
        }
        listing.append(EntryLine(entry, SafeName(entry.name)));
        if (entry.isFolder) {
            ++folders;
        } else {
            ++files;
            totalBytes += entry.sizeKnown ? entry.size : 0;
        }
    }
    if (files + folders == 0 && last != err::kHandleEof)
        return last == err::kTimeout ? err::kTimeout : err::kInvalidParameter;
    if (stopped || last != err::kHandleEof)
        listing.append(QStringLiteral("(listing stopped after %1 entries)\n").arg(files + folders));
    listing.append(QString::fromLatin1(kRule));
    listing.append(QStringLiteral("%1 %2  %3 files, %4 folders\n")
                       .arg(QString(25, u' '))
                       .arg(totalBytes, 12)
                       .arg(files)
                       .arg(folders));
    *text = listing;
    return err::kSuccess;
}

}  // namespace torvane::preview
