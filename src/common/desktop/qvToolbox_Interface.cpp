/*
 * Measures text, checks window positions, drives Select All, runs windows modally and paints
 * gradients. The position checks work on the list from Screen_List, which comes from the
 * replaceable provider or, without one, from the system. Select All and its enabling test both go
 * through targetOf, which turns a widget into a Target, so that they judge and act on the same
 * control. The provider and the menu item resolver are process-wide slots, and an empty resolver
 * means that no menu item is updated.
 */
#include "common/desktop/qvToolboxDesktop.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QEventLoop>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTextEdit>

#include <cmath>

namespace qvToolbox {
namespace {

std::function<QList<ScreenArea>()>& screenProvider() {
    static std::function<QList<ScreenArea>()> p;
    return p;
}

std::function<QAction*()>& selectAllResolver() {
    static std::function<QAction*()> r;
    return r;
}

// The primary screen goes first because Screen_Which falls back to index 0 for a point that lies
// on no screen.
QList<ScreenArea> systemScreens() {
    QList<ScreenArea> out;
    QScreen* primary = QGuiApplication::primaryScreen();
    if (primary) out.append({primary->geometry(), primary->availableGeometry()});
    for (QScreen* s : QGuiApplication::screens())
        if (s != primary) out.append({s->geometry(), s->availableGeometry()});
    return out;
}

// Right and bottom edges are exclusive: with left 0 and width 1920, x 1919 is on the screen and
// 1920 is not. The sums are made in qint64 so that large coordinates cannot overflow an int.
bool onScreen(const ScreenArea& s, qint64 x, qint64 y) {
    const QRect& a = s.available;
    return x >= a.left() && x < qint64(a.left()) + a.width() && y >= a.top() &&
           y < qint64(a.top()) + a.height();
}

// The four kinds of control that know Select All, in the order they are tried.
enum class Kind { LineEdit, TextArea, Combo, List, None };

Kind kindOf(QWidget* w, Kind wanted) {
    if (!w) return Kind::None;
    switch (wanted) {
    case Kind::LineEdit:
        return qobject_cast<QLineEdit*>(w) ? wanted : Kind::None;
    case Kind::TextArea:
        return (qobject_cast<QTextEdit*>(w) || qobject_cast<QPlainTextEdit*>(w)) ? wanted : Kind::None;
    case Kind::Combo:
        return qobject_cast<QComboBox*>(w) ? wanted : Kind::None;
    case Kind::List:
        return qobject_cast<QAbstractItemView*>(w) ? wanted : Kind::None;
    case Kind::None:
        break;
    }
    return Kind::None;
}

struct Target {
    QWidget* widget = nullptr;
    Kind kind = Kind::None;
};

// The parent is tried as well because focus may sit on an inner widget, such as the viewport of a
// text area. Kind outranks nearness: each kind is tried on the control and then its parent before
// the next kind, so a list placed directly in a combo box yields the combo box.
Target targetOf(QWidget* control) {
    if (!control) return {};
    for (Kind k : {Kind::LineEdit, Kind::TextArea, Kind::Combo, Kind::List}) {
        if (kindOf(control, k) != Kind::None) return {control, k};
        if (kindOf(control->parentWidget(), k) != Kind::None) return {control->parentWidget(), k};
    }
    return {};
}

// Leaves out single selection and no selection, where selecting all rows has no meaning.
bool allowsSeveralRows(QAbstractItemView* view) {
    const auto mode = view->selectionMode();
    return mode == QAbstractItemView::MultiSelection || mode == QAbstractItemView::ExtendedSelection ||
           mode == QAbstractItemView::ContiguousSelection;
}

QString textOf(const Target& t) {
    switch (t.kind) {
    case Kind::LineEdit:
        return static_cast<QLineEdit*>(t.widget)->text();
    case Kind::TextArea:
        if (auto* te = qobject_cast<QTextEdit*>(t.widget)) return te->toPlainText();
        return static_cast<QPlainTextEdit*>(t.widget)->toPlainText();
    case Kind::Combo:
        return static_cast<QComboBox*>(t.widget)->currentText();
    default:
        return {};
    }
}

} // namespace

// Nothing is drawn; the small image only supplies the device whose resolution the metrics use, so
// its size does not limit the result. The two system font names, like an empty one, keep the
// application's font family.
qint64 Graph_GetTextSizeinPixels(const QString& text, const QString& fontName, qint64 pointSize, bool bold) {
    QImage picture(10, 10, QImage::Format_ARGB32);
    QPainter painter(&picture);
    QFont font = QApplication::font();
    if (!fontName.isEmpty() && fontName.compare(QLatin1String("System"), Qt::CaseInsensitive) != 0 &&
        fontName.compare(QLatin1String("SmallSystem"), Qt::CaseInsensitive) != 0)
        font.setFamily(fontName);
    // 0 means the font's default size; Qt refuses a size of 0.
    if (pointSize > 0) font.setPointSizeF(double(pointSize));
    font.setBold(bold);
    painter.setFont(font);
    const qreal width = QFontMetricsF(painter.font(), &picture).horizontalAdvance(text);
    // The fraction is dropped, not rounded: an advance of 41.9 gives 41.
    return qint64(std::trunc(width));
}

QList<ScreenArea> Screen_List() {
    return screenProvider() ? screenProvider()() : systemScreens();
}

void setScreenProvider(std::function<QList<ScreenArea>()> provider) {
    screenProvider() = std::move(provider);
}

// The first screen that contains the point wins. A result of 0 can also mean no match or an empty
// list, so check for an empty list before using it as an index.
qint64 Screen_Which(qint64 x, qint64 y) {
    const QList<ScreenArea> screens = Screen_List();
    for (qsizetype i = 0; i < screens.size(); ++i)
        if (onScreen(screens.at(i), x, y)) return i;
    return 0;
}

// Moves the point right or down to the available area's left and top edges, then tells whether it
// lies on some screen. With one area at (0, 25) sized 1920 by 1055, (-50, 10) becomes (0, 25) and
// passes, while (2500, 100) stays as it is and fails. The arguments may have changed even when the
// result is false.
bool Screen_ValidCoordinates(qint64& x, qint64& y) {
    const QList<ScreenArea> screens = Screen_List();
    if (screens.isEmpty()) return false;
    // Screen_Which fetches a list of its own, so a provider must give the same screens in both
    // calls for this index to fit.
    const ScreenArea& s = screens.at(Screen_Which(x, y));
    if (x < s.available.left()) x = s.available.left();
    if (y < s.available.top()) y = s.available.top();
    for (const ScreenArea& area : screens)
        if (onScreen(area, x, y)) return true;
    return false;
}

void Interface_Control_SelectAll(QWidget* control) {
    const Target t = targetOf(control);
    switch (t.kind) {
    case Kind::LineEdit:
        static_cast<QLineEdit*>(t.widget)->selectAll();
        break;
    case Kind::TextArea:
        if (auto* te = qobject_cast<QTextEdit*>(t.widget))
            te->selectAll();
        else
            static_cast<QPlainTextEdit*>(t.widget)->selectAll();
        break;
    case Kind::Combo: {
        auto* combo = static_cast<QComboBox*>(t.widget);
        // A combo box has a line edit only while it is editable; otherwise there is no text to
        // select.
        if (QLineEdit* edit = combo->lineEdit()) edit->setSelection(0, int(combo->currentText().size()));
        break;
    }
    case Kind::List: {
        auto* view = static_cast<QAbstractItemView*>(t.widget);
        if (allowsSeveralRows(view)) view->selectAll();
        break;
    }
    case Kind::None:
        break;
    }
}

bool Interface_Control_SelectAll_Wanted(QWidget* control) {
    const Target t = targetOf(control);
    switch (t.kind) {
    case Kind::LineEdit:
    case Kind::TextArea:
    case Kind::Combo:
        return !textOf(t).isEmpty();
    case Kind::List: {
        auto* view = static_cast<QAbstractItemView*>(t.widget);
        // Rows are counted below the view's root index, since a view may show just one branch of
        // its model.
        return allowsSeveralRows(view) && view->model() && view->model()->rowCount(view->rootIndex()) > 0;
    }
    case Kind::None:
        break;
    }
    return false;
}

void Interface_Control_SelectAll_Enable(QWidget* control, QAction* item) {
    if (item) item->setEnabled(Interface_Control_SelectAll_Wanted(control));
}

void Interface_Control_SelectAll_Enable(QWidget* control) {
    // The resolver is asked on each call, so the menu item may change or be absent; a null item is
    // ignored by the other overload.
    if (selectAllResolver()) Interface_Control_SelectAll_Enable(control, selectAllResolver()());
}

void setSelectAllItemResolver(std::function<QAction*()> resolver) {
    selectAllResolver() = std::move(resolver);
}

// Returns once the window is closed or hidden. A dialog runs its own loop and its result code is
// dropped; another widget gets the loop below. window must not be null.
void Interface_ShowModal(QWidget* window) {
    if (auto* dialog = qobject_cast<QDialog*>(window)) {
        dialog->exec();
        return;
    }
    // The window may delete itself on closing, so the loop tests this guarded pointer, which turns
    // null, and not the raw one.
    QPointer<QWidget> guard(window);
    // Modality has to be set before show, because changing it on a visible window has no effect
    // until it is shown again.
    window->setWindowModality(Qt::ApplicationModal);
    window->show();
    QEventLoop loop;
    while (guard && guard->isVisible())
        loop.processEvents(QEventLoop::WaitForMoreEvents);
}

void Interface_SetButtonHeight(QWidget* control) {
    Q_UNUSED(control)
}

void Interface_InvertButtons(QPushButton* first, QPushButton* second) {
    if (!first || !second) return;
    // Kept before the first move overwrites it. Only the x positions are swapped, so buttons at x
    // 20 and 120 trade places while each keeps its own y.
    const int firstLeft = first->x();
    first->move(second->x(), first->y());
    second->move(firstLeft, second->y());
}

// Draws count + 1 lines, from top to top + count, each blended by its distance: with count 4, a
// channel going from 0 to 100 gets 0, 25, 50, 75 and 100. A count below 1 skips the blend, which
// also keeps the division away from zero.
void Graph_Gradient(QPainter& painter, qint64 top, qint64 count, const QColor& start, const QColor& end,
                    const QColor& edge) {
    const int width = painter.device() ? painter.device()->width() : 0;
    if (count >= 1) {
        for (qint64 i = 0; i <= count; ++i) {
            // The exact sum, truncated once.
            auto mix = [&](int e, int s) { return int((qint64(e) * i + qint64(s) * (count - i)) / count); };
            painter.setPen(QColor(mix(end.red(), start.red()), mix(end.green(), start.green()),
                                  mix(end.blue(), start.blue())));
            painter.drawLine(0, int(top + i), width - 1, int(top + i));
        }
    }
    // Drawn last so that the edge colour covers the gradient's first line.
    painter.setPen(edge);
    painter.drawLine(0, int(top), width - 1, int(top));
}

} // namespace qvToolbox
