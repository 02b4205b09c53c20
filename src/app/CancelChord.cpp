/*
 * An application-wide event filter starts a timer when the chord is pressed, and takePressed()
 * reads and clears it, so one press gives at most one true answer.
 */
#include "app/CancelChord.h"

#include <QApplication>
#include <QKeyEvent>

QElapsedTimer CancelChord::s_pressed;

void CancelChord::install() {
    static CancelChord* filter = nullptr;
    if (!filter) {
        filter = new CancelChord;
        filter->setParent(qApp);
        qApp->installEventFilter(filter);
    }
}

bool CancelChord::takePressed() {
    if (!s_pressed.isValid()) return false;
    // A press 1000 ms old still counts, one 1001 ms old does not.
    const bool recent = s_pressed.elapsed() <= 1000;
    s_pressed.invalidate();
    return recent;
}

bool CancelChord::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Period && (key->modifiers() & Qt::ControlModifier) && !key->isAutoRepeat())
            s_pressed.start();
    }
    return QObject::eventFilter(watched, event);
}
