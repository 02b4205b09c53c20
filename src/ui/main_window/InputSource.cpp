/*
 * Watches all events of the application through one filter and keeps the kind of the latest input
 * in a single flag, which lastWasMouse reads.
 */
#include "ui/main_window/InputSource.h"

#include <QApplication>
#include <QEvent>
#include <QObject>

namespace {

bool g_mouse = false;

class Watcher : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
            g_mouse = true;
            break;
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
            g_mouse = false;
            break;
        default:
            break;
        }
        // The filter only observes; the base class returns false, so the event still reaches its
        // receiver.
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

namespace InputSource {

void install() {
    static Watcher* watcher = nullptr;
    // Without an application nothing is stored, so a later call can still install the watcher.
    if (watcher || !qApp) return;
    watcher = new Watcher(qApp);
    qApp->installEventFilter(watcher);
}

bool lastWasMouse() {
    return g_mouse;
}

} // namespace InputSource
