// CPDF: the first page rendered in process by poppler, written as a JPEG picture.
#include <poppler-qt6.h>

#include <QImage>

#include <algorithm>
#include <mutex>
#include <system_error>

#include "preview/deadline.h"
#include "preview/document_views.h"

namespace torvane::preview {

namespace {

constexpr double kPointsPerInch = 72.0;
constexpr double kMaxDpi = 300.0;

bool RenderPastDeadline(const QVariant& closure) {
    return reinterpret_cast<const Deadline*>(closure.value<quintptr>())->Passed();
}

// Poppler reports every oddity of a damaged file on standard error; a preview of found files
// meets many, and the result code says enough.
void QuietPoppler() {
    static std::once_flag once;
    std::call_once(once, [] {
        Poppler::setDebugErrorFunction([](const QString&, const QVariant&) {}, QVariant());
    });
}

}  // namespace

ErrorCode CPDF::Convert(const std::filesystem::path& path, QString*) {
    const Deadline deadline(options_.timeLimit);
    QuietPoppler();
    const std::unique_ptr<Poppler::Document> document =
        Poppler::Document::load(QString::fromStdString(path.string()));
    if (!document || document->isLocked() || document->numPages() < 1 || deadline.Passed())
        return err::kInvalidParameter;
    const std::unique_ptr<Poppler::Page> page = document->page(0);
    if (!page)
        return err::kInvalidParameter;
    const QSizeF points = page->pageSizeF();
    const double longSide = std::max(points.width(), points.height());
    if (!(longSide > 0))
        return err::kInvalidParameter;
    // No lower bound: a page that claims to be kilometres long still gets kMaxPixels.
    const double dpi = std::min(kMaxPixels * kPointsPerInch / longSide, kMaxDpi);
    document->setRenderHint(Poppler::Document::Antialiasing);
    document->setRenderHint(Poppler::Document::TextAntialiasing);
    const QImage image = page->renderToImage(
        dpi, dpi, -1, -1, -1, -1, Poppler::Page::Rotate0, nullptr, nullptr, &RenderPastDeadline,
        QVariant::fromValue(reinterpret_cast<quintptr>(&deadline)));
    if (deadline.Passed())
        return err::kTimeout;
    if (image.isNull())
        return err::kInvalidParameter;

    // Written beside the picture and renamed over it, so a failure leaves the old one as it was.
    const std::filesystem::path picture = PdfPagePicture(options_.dataFolder);
    std::filesystem::path partial = picture;
    partial += ".part";
    if (!image.save(QString::fromStdString(partial.string()), "JPG", 85)) {
        std::error_code ignored;
        std::filesystem::remove(partial, ignored);
        return err::kWriteFault;
    }
    std::error_code renamed;
    std::filesystem::rename(partial, picture, renamed);
    if (renamed) {
        std::error_code ignored;
        std::filesystem::remove(partial, ignored);
        return ErrorFromErrno(renamed.value(), IoDirection::kWrite);
    }
    return err::kSuccess;
}

}  // namespace torvane::preview
