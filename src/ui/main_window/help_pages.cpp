#include "ui/main_window/help_pages.h"

#include "platform/folders.h"
#include "ui/text/language_table.h"

#include <system_error>

namespace torvane::ui {

std::filesystem::path HelpPagePath(const std::string& page) {
    const std::filesystem::path relative = std::filesystem::path("help") / (page + ".html");
    // The language file lies in <shipped folder>/Languages/.
    const std::filesystem::path besideLanguages =
        LanguageTable::Instance().LanguageFile().parent_path().parent_path() / relative;
    std::error_code ec;
    if (std::filesystem::is_regular_file(besideLanguages, ec)) {
        return besideLanguages;
    }
    return FindShippedFile(relative);
}

}  // namespace torvane::ui
