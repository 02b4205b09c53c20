#include "app/HarvelonApplication.h"

#include "app/Main.h"

#include "ui/main_window/Dlg_Harvelon.h"

#include <QFileOpenEvent>
#include <QPointer>
#include <QThread>
#include <QWindow>

#include <exception>

namespace {

// Forwards the documents that the system hands to the application.
class FileOpenForwarder : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == QCoreApplication::instance() && event->type() == QEvent::FileOpen) {
            const QString file = static_cast<QFileOpenEvent*>(event)->file();
            if (Main* app = App()) app->Event_DocumentOpened(file);
            return true;
        }
        return false;
    }
};

QPointer<QWidget>& lastActiveWindow() {
    static QPointer<QWidget> window;
    return window;
}

void reportOnThisThread(const std::exception_ptr& error) noexcept {
    try {
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            if (Main* app = App()) app->Event_UnhandledException(&e);
        } catch (...) {
            if (Main* app = App()) app->Event_UnhandledException(nullptr);
        }
    } catch (...) {
        // The last resort must not throw into the event loop itself.
    }
}

void reportUnhandled(const std::exception_ptr& error) noexcept {
    // The report may end in a message box (a log that cannot write says so), and windows belong to the
    // window thread alone: a failure on another thread is handed over to it.
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread()) {
        reportOnThisThread(error);
        return;
    }
    try {
        QMetaObject::invokeMethod(
            app, [error] { reportOnThisThread(error); }, Qt::QueuedConnection);
    } catch (...) {
    }
}

} // namespace

HarvelonApplication::HarvelonApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool HarvelonApplication::notify(QObject* receiver, QEvent* event) {
    return deliverGuarded([&] { return QApplication::notify(receiver, event); });
}

bool HarvelonApplication::deliverGuarded(const std::function<bool()>& deliver, bool fallback) {
    try {
        return deliver();
    } catch (...) {
        reportUnhandled(std::current_exception());
    }
    return fallback;
}

QWidget* HarvelonApplication::frontWindow() {
    if (QWidget* active = QApplication::activeWindow()) return active->window();
    if (QWidget* last = lastActiveWindow(); last && last->isVisible()) return last;
    if (Main* app = App(); app && app->HarvelonDlg && app->HarvelonDlg->isVisible()) return app->HarvelonDlg;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<Dlg_Harvelon*>(w) && w->isVisible()) return w;
    return nullptr;
}

void HarvelonApplication::connectEvents(QApplication* app) {
    if (!app) return;
    QObject::connect(app, &QGuiApplication::applicationStateChanged, app, [](Qt::ApplicationState state) {
        Main* main = App();
        if (!main) return;
        if (state == Qt::ApplicationActive)
            main->Event_Activated();
        else
            main->Event_Deactivated();
    });
    QObject::connect(app, &QCoreApplication::aboutToQuit, app, [] {
        if (Main* main = App()) main->Event_Closing();
    });
    app->installEventFilter(new FileOpenForwarder(app));
    // Remembered so that a window can be brought forward while another application is in front.
    QObject::connect(app, &QGuiApplication::focusWindowChanged, app, [] {
        if (QWidget* active = QApplication::activeWindow()) lastActiveWindow() = active->window();
    });
}
