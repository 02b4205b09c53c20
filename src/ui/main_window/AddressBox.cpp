#include "ui/main_window/AddressBox.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QWindow>

namespace {

// Hands a press that closed the list on to the window under the pointer, at once, so that the
// release that follows finds the pressed control.
void passOn(const QMouseEvent& press) {
    const QPoint at = press.globalPosition().toPoint();
    QWidget* under = QApplication::widgetAt(at);
    if (!under || !under->isEnabled()) return;
    QWindow* window = under->window()->windowHandle();
    if (!window) return;
    // A click into another window brings it forward, as it would without the list.
    if (!under->isActiveWindow()) under->activateWindow();
    const QPointF local = window->mapFromGlobal(press.globalPosition());
    QMouseEvent again(QEvent::MouseButtonPress, local, local, press.globalPosition(), press.button(),
                      press.buttons(), press.modifiers(), press.pointingDevice());
    QCoreApplication::sendEvent(window, &again);
}

} // namespace

void AddressBox::offerMatchesInList() {
    QCompleter* matcher = completer();
    if (!matcher) return;
    matcher->setCompletionMode(QCompleter::PopupCompletion);
    // Asking for the list creates it along with the matcher's own key handling on it; a filter installed
    // afterwards hears each key first.
    QAbstractItemView* list = matcher->popup();
    list->setObjectName(QStringLiteral("AddressMatches"));
    list->installEventFilter(this);
}

bool AddressBox::eventFilter(QObject* watched, QEvent* event) {
    QCompleter* matcher = completer();
    if (!matcher || watched != matcher->popup()) return QComboBox::eventFilter(watched, event);
    QAbstractItemView* list = matcher->popup();
    if (event->type() == QEvent::KeyPress) {
        // While the list is up it has the keys. Left to the matcher, Return and Enter would only close
        // the list (or take its highlighted row): they start the crawl from the box's text, as they do
        // without the list. A highlighted row already stands in the box.
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            list->hide();
            keyPressEvent(key);
            return true;
        }
    } else if (event->type() == QEvent::MouseButtonPress) {
        // A click beside the list closes it and, as the list is only an offer, also does what it does
        // without the list: the Dump button starts the crawl at the first click.
        auto* press = static_cast<QMouseEvent*>(event);
        if (!list->rect().contains(list->mapFromGlobal(press->globalPosition().toPoint()))) {
            list->hide();
            passOn(*press);
            return true;
        }
    }
    return QComboBox::eventFilter(watched, event);
}

void AddressBox::keyPressEvent(QKeyEvent* event) {
    if (keyDown) {
        // The handler may start a crawl, which runs window code; the box itself stays.
        QPointer<AddressBox> self(this);
        const bool consumed = keyDown(event);
        if (!self) return;
        if (consumed) {
            event->accept();
            return;
        }
    }
    QComboBox::keyPressEvent(event);
}
