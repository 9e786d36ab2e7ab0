#include "ui/kit/skin_loader.h"

#include "ui/kit/button_ex.h"
#include "ui/kit/list_ex.h"
#include "ui/kit/markup_label.h"
#include "ui/kit/pagination.h"
#include "ui/kit/skin_picture.h"

#include <QFile>
#include <QHash>

// The skin archive is compiled into the static library; its initialiser must be referenced.
static void InitSkinResources() {
    Q_INIT_RESOURCE(skin);
}

namespace torvane::ui {
namespace {

QHash<QString, ControlFactory>& Registry() {
    static QHash<QString, ControlFactory> registry = [] {
        QHash<QString, ControlFactory> kit;
        kit.insert(QStringLiteral("ButtonEx"), [](QWidget* p) { return new ButtonEx(p); });
        kit.insert(QStringLiteral("ListEx"), [](QWidget* p) { return new ListEx(p); });
        kit.insert(QStringLiteral("DiskList"), [](QWidget* p) { return new DiskList(p); });
        kit.insert(QStringLiteral("FileTree"), [](QWidget* p) { return new FileTree(p); });
        kit.insert(QStringLiteral("Pagination"), [](QWidget* p) { return new Pagination(p); });
        kit.insert(QStringLiteral("Picture"), [](QWidget* p) { return new SkinPicture(p); });
        kit.insert(QStringLiteral("MarkupLabel"), [](QWidget* p) { return new MarkupLabel(p); });
        return kit;
    }();
    return registry;
}

}  // namespace

void RegisterControlClass(const QString& tag, ControlFactory factory) {
    Registry().insert(tag, std::move(factory));
}

bool IsControlClassRegistered(const QString& tag) {
    return Registry().contains(tag);
}

void EnsureSkinResources() {
    static const bool done = [] {
        InitSkinResources();
        return true;
    }();
    Q_UNUSED(done);
}

QString LayoutPath(const QString& name) {
    return QStringLiteral(":/skin/xml/") + name + QStringLiteral(".ui");
}

SkinLoader::SkinLoader(QObject* parent) : QUiLoader(parent) {
    EnsureSkinResources();
}

QWidget* SkinLoader::createWidget(const QString& className, QWidget* parent, const QString& name) {
    const auto found = Registry().constFind(className);
    if (found == Registry().constEnd()) {
        return QUiLoader::createWidget(className, parent, name);
    }
    QWidget* widget = (*found)(parent);
    widget->setObjectName(name);
    return widget;
}

QWidget* SkinLoader::LoadLayout(const QString& name, QWidget* parent) {
    QFile file(LayoutPath(name));
    if (!file.open(QIODevice::ReadOnly)) {
        return nullptr;
    }
    return load(&file, parent);
}

}  // namespace torvane::ui
