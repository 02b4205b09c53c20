#include "app/Main.h"

#include "settings/desktop/FileTypeIcons.h"

#include <QIcon>
#include <QList>

namespace {
// The application object of the process is the one made last; a further one made for a while (a test
// that needs fresh fields) hands App() back to the one before it when it goes.
QList<Main*>& instances() {
    static QList<Main*> all;
    return all;
}
} // namespace

Main::Main() {
    WindowPtr.append(nullptr);
    instances().append(this);
}

Main::~Main() {
    instances().removeOne(this);
}

Main* App() {
    return instances().isEmpty() ? nullptr : instances().constLast();
}

bool guarded(const QString& tag, const std::function<void()>& fn) {
    return guarded(
        [](const QString& t, const QString& kind) {
            if (Main* app = App()) app->Log_Exception(t, kind);
        },
        tag, fn);
}

QIcon Main::Map_SetIcon(const QString& mime, const QString& nameOrUrl, qint64 a, qint64 b, qint64 c) {
    return FileTypeIcons::Map_SetIcon(*this, mime, nameOrUrl, a, b, c);
}
