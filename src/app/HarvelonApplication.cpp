#include "app/HarvelonApplication.h"

#include "app/core/Main.h"

#include <QFileOpenEvent>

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

void reportUnhandled(const std::exception* error) noexcept {
    try {
        if (Main* app = App()) app->Event_UnhandledException(error);
    } catch (...) {
        // The last resort must not throw into the event loop itself.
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
    } catch (const std::exception& e) {
        reportUnhandled(&e);
    } catch (...) {
        reportUnhandled(nullptr);
    }
    return fallback;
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
}
