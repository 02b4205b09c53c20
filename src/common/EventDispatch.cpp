/*
 * Sets QT_NO_GLIB unless the environment already has it, and remembers whether this code did so.
 */
#include "common/EventDispatch.h"

#include <QByteArray>
#include <QtGlobal>

namespace {
bool g_chosenHere = false;
} // namespace

void useQtEventDispatcher() {
    if (qEnvironmentVariableIsSet("QT_NO_GLIB")) return;
    qputenv("QT_NO_GLIB", QByteArrayLiteral("1"));
    g_chosenHere = true;
}

bool qtEventDispatcherChosenHere() {
    return g_chosenHere;
}
