#include "preview/preview_kind.h"

#include "engine/file_types.h"
#include "platform/text.h"

namespace torvane::preview {

PreviewKind PreviewKindOf(std::string_view name) {
    PreviewKind kind;
    bool hasDot = false;
    kind.extension = ToLowerAscii(ExtensionAfterLastDot(name, &hasDot));
    if (!hasDot || kind.extension.empty())
        return kind;
    kind.audio = ExtensionInList(kind.extension, AudioTypeList);
    kind.media = kind.audio || ExtensionInList(kind.extension, VideoTypeList);
    kind.document = ExtensionInList(kind.extension, PreviewDocumentList);
    kind.pdf = kind.document && kind.extension == "pdf";
    return kind;
}

}  // namespace torvane::preview
