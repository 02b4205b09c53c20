#pragma once
// The start-address box: an editable combo box that reports each key typed into it before handling the
// key itself. The combo box holds the keyboard focus and passes keys straight to its line edit's own
// handler, so an event filter on the line edit never hears a key the user types; the box's key
// handling therefore lives here.
//
// Addresses of the box's rows that begin with the typed text are offered in a list under the box, never
// filled into it: a crawl starts from what the user typed, or from the row the user picked in the list.

#include <QComboBox>

#include <functional>

class QKeyEvent;

class AddressBox : public QComboBox {
    Q_OBJECT
public:
    using QComboBox::QComboBox;

    // Runs for every key pressed while the box has the keyboard; answering true consumes the key, false
    // lets the box handle it as usual.
    std::function<bool(QKeyEvent* event)> keyDown;

    // Switches the completion of an editable box to the list under it.
    void offerMatchesInList();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
};
