#include "common/EventDispatch.h"

#include <QByteArray>
#include <QDesktopServices>
#include <QUrl>

namespace {
bool g_chosenHere = false;
}

void useQtEventDispatcher() {
    if (qEnvironmentVariableIsSet("QT_NO_GLIB")) return;
    qputenv("QT_NO_GLIB", QByteArrayLiteral("1"));
    g_chosenHere = true;
}

bool openWithSystem(const QUrl& url) {
    if (!g_chosenHere) return QDesktopServices::openUrl(url);
    // Threads made meanwhile on this process may take the other dispatcher: both work.
    qunsetenv("QT_NO_GLIB");
    const bool opened = QDesktopServices::openUrl(url);
    qputenv("QT_NO_GLIB", QByteArrayLiteral("1"));
    return opened;
}
