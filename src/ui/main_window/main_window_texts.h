// The main window's texts from the "Messages" section of the language in use.
#pragma once

#include "ui/text/text_format.h"

#include <QString>

#include <initializer_list>

namespace torvane::ui {

// The text of a message key; empty when the language has none.
QString Message(const char* key);
// The text of a message key filled with `args` (FormatText: never a printf format).
QString FormatMessage(const char* key, std::initializer_list<FormatArg> args);

}  // namespace torvane::ui
