#pragma once

#include <QString>
#include <QUiLoader>

#include <functional>
#include <memory>

namespace torvane::ui {

// Makes a widget of a custom tag, parented to parent.
using ControlFactory = std::function<QWidget*(QWidget* parent)>;

// Registers another custom tag for every later layout load; a tag registered twice keeps the
// newer factory. The kit's own tags (ButtonEx, DiskList, FileTree, ListEx, Pagination, Picture,
// MarkupLabel) are registered from the start.
void RegisterControlClass(const QString& tag, ControlFactory factory);
bool IsControlClassRegistered(const QString& tag);

// Makes the skin archive's resources readable; the loader does it too.
void EnsureSkinResources();

// The resource path of a layout: ":/skin/xml/<name>.ui".
QString LayoutPath(const QString& name);

// Reads layouts of the skin archive and makes the custom tags as the kit's classes.
class SkinLoader : public QUiLoader {
    Q_OBJECT
  public:
    explicit SkinLoader(QObject* parent = nullptr);
    QWidget* createWidget(const QString& className, QWidget* parent = nullptr,
                          const QString& name = QString()) override;

    // The layout as a new widget under parent; nullptr with errorString() set on failure.
    QWidget* LoadLayout(const QString& name, QWidget* parent);
};

}  // namespace torvane::ui
