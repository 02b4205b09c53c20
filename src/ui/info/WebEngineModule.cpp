#include "ui/info/WebEngineModule.h"

#include <QCoreApplication>
#include <QLibrary>

namespace WebEngineModule {

namespace {
QString g_path;
CreateFunction g_create = nullptr;
} // namespace

QString fileName() {
    return QStringLiteral("harvelon-web.so");
}

QString defaultPath() {
    return QCoreApplication::applicationDirPath() + u'/' + fileName();
}

void setPath(const QString& path) {
    g_path = path;
    g_create = nullptr;
}

CreateFunction open(QString* error) {
    if (g_create) return g_create;
    QLibrary library(g_path.isEmpty() ? defaultPath() : g_path);
    // Views made by the module live until their windows go; the module never leaves the process.
    library.setLoadHints(QLibrary::PreventUnloadHint);
    if (!library.load()) {
        if (error) *error = library.errorString();
        return nullptr;
    }
    const auto version = reinterpret_cast<InterfaceFunction>(library.resolve(kInterfaceSymbol));
    const auto create = reinterpret_cast<CreateFunction>(library.resolve(kCreateSymbol));
    if (!version || !create || version() != kInterface) {
        if (error) *error = QStringLiteral("%1 belongs to another build of Harvelon").arg(library.fileName());
        return nullptr;
    }
    g_create = create;
    return g_create;
}

} // namespace WebEngineModule
