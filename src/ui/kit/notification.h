#pragma once

#include <QString>

#include <span>

class QWidget;
class QTreeWidgetItem;

namespace torvane::ui {

// One event of a window's controls, delivered to the window's Notify. The type names follow the
// skin vocabulary ("click", "selectchanged", "itemselect", ...); wParam and lParam carry the
// event's numbers (a check state, a row, a column, a timer id, a mouse position).
struct Notification {
    QString type;
    QString senderName;
    QWidget* sender = nullptr;
    QTreeWidgetItem* item = nullptr;  // the row or node of list and tree events
    qint64 wParam = 0;
    qint64 lParam = 0;
};

// A window's handler table: sender name (empty for any sender), notification type, member.
template <class Window>
struct NotifyHandler {
    const char* sender;
    const char* type;
    void (Window::*handler)(const Notification&);
};

// Calls the first handler whose sender and type match; false when none does.
template <class Window>
bool Dispatch(std::span<const NotifyHandler<Window>> table, Window& window,
              const Notification& message) {
    for (const auto& row : table) {
        const bool anySender = row.sender == nullptr || row.sender[0] == '\0';
        if (message.type == QLatin1String(row.type) &&
            (anySender || message.senderName == QLatin1String(row.sender))) {
            (window.*row.handler)(message);
            return true;
        }
    }
    return false;
}

}  // namespace torvane::ui
