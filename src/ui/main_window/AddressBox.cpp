#include "ui/main_window/AddressBox.h"

#include <QKeyEvent>
#include <QPointer>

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
