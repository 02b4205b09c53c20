#include "ui/info/WebEngineModule.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QLibrary>
#include <QOpenGLContext>

QT_BEGIN_NAMESPACE
// The graphics context every context of the process shares (Qt Gui's own, also used by the engine).
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext* context);
Q_GUI_EXPORT QOpenGLContext* qt_gl_global_share_context();
QT_END_NAMESPACE

namespace WebEngineModule {

namespace {
QString g_path;
CreateFunction g_create = nullptr;
QtMessageHandler g_previousHandler = nullptr;

// Qt warns of the attribute set after the application object, which is the point here.
void withoutLateAttributeWarning(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtWarningMsg && message.startsWith(QLatin1String("Attribute Qt::AA_ShareOpenGLContexts")))
        return;
    if (g_previousHandler) g_previousHandler(type, context, message);
}

// The engine draws its pages with a graphics context shared with the window system's. Asked for before
// the application object, Qt makes that context at start and loads the graphics driver into every launch;
// so it is made here, before the engine first loads, as the engine makes it itself when started before
// the application.
void shareGraphicsContext() {
    if (qt_gl_global_share_context() || !qApp) return;
    g_previousHandler = qInstallMessageHandler(withoutLateAttributeWarning);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    qInstallMessageHandler(g_previousHandler);
    auto* context = new QOpenGLContext(qApp);
    if (!context->create()) {
        delete context;
        return;
    }
    qt_gl_set_global_share_context(context);
}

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
    const QString path = g_path.isEmpty() ? defaultPath() : g_path;
    QLibrary library(path);
    // Views made by the module live until their windows go; the module never leaves the process.
    library.setLoadHints(QLibrary::PreventUnloadHint);
    if (QFileInfo::exists(path)) shareGraphicsContext();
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
