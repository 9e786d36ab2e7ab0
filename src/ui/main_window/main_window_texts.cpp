#include "ui/main_window/main_window_texts.h"

#include "ui/text/language_table.h"

namespace torvane::ui {

QString Message(const char* key) {
    TextSection& messages = LanguageTable::Instance().GetSection("Messages");
    return QString::fromStdString(LanguageTable::LookUp(messages, key));
}

QString FormatMessage(const char* key, std::initializer_list<FormatArg> args) {
    TextSection& messages = LanguageTable::Instance().GetSection("Messages");
    return QString::fromStdString(FormatText(LanguageTable::LookUp(messages, key), args));
}

}  // namespace torvane::ui
