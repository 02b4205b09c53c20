/*
 * Asks the user a question in a message box and turns the answer into a choice code.
 * Interface_ShowAlert builds the box, beeps if asked, then passes the request, box and buttons to
 * the installed presenter, or runs the box modally when there is none. Either way the answer is a
 * button pointer, matched against the three buttons just made. Presenter and beeper live in
 * process-wide slots; ScopedAlertAnswer fills the presenter slot for its lifetime, so that alerts
 * are recorded and answered by code.
 */
#include "common/desktop/qvToolboxDesktop.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

namespace qvToolbox {
namespace {

AlertPresenter& presenter() {
    static AlertPresenter p;
    return p;
}

std::function<void()>& beeper() {
    static std::function<void()> b;
    return b;
}

QAbstractButton* presentModal(const AlertDialog& dialog) {
    dialog.box.exec();
    return dialog.box.clickedButton();
}

QMessageBox::Icon iconKind(qint64 code) {
    switch (code) {
    case kAlertIconNote:
        return QMessageBox::Information;
    case kAlertIconCaution:
        return QMessageBox::Warning;
    case kAlertIconStop:
        return QMessageBox::Critical;
    case kAlertIconQuestion:
        return QMessageBox::Question;
    default:
        return QMessageBox::NoIcon;
    }
}

} // namespace

// Hands back the presenter it displaces so that the caller can restore it later; an empty p brings
// back the real modal box.
AlertPresenter setAlertPresenter(AlertPresenter p) {
    AlertPresenter previous = std::move(presenter());
    presenter() = std::move(p);
    return previous;
}

std::function<void()> setAlertBeeper(std::function<void()> b) {
    std::function<void()> previous = std::move(beeper());
    beeper() = std::move(b);
    return previous;
}

qint64 Interface_ShowAlert(qint64 icon, const QString& title, const QString& message,
                           const QString& explanation, const QString& actionCaption,
                           const QString& cancelCaption, const QString& altCaption, bool showCancel,
                           bool showAlt, QWidget* parent, bool beep) {
    Q_UNUSED(parent) // always application-modal, never a sheet of a window
    const AlertRequest request{icon,          title,      message,    explanation, actionCaption,
                               cancelCaption, altCaption, showCancel, showAlt,     beep};

    QMessageBox box;
    box.setWindowModality(Qt::ApplicationModal);
    box.setIcon(iconKind(icon));
    // Messages carry outside text (addresses, server replies, review texts): never let it render as
    // markup.
    box.setTextFormat(Qt::PlainText);
    box.setWindowTitle(title);
    box.setText(message);
    box.setInformativeText(explanation);
    // The label exists only once setInformativeText has been given some text, so this lookup must
    // follow it; with an empty explanation it finds nothing.
    if (auto* info = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
        info->setTextFormat(Qt::PlainText);

    // The box shows every button it holds, so a hidden one is kept beside it, caption and all, where no
    // click or key can reach it.
    auto button = [&box](const QString& caption, QMessageBox::ButtonRole role, bool shown) {
        if (shown) return box.addButton(caption, role);
        auto* hidden = new QPushButton(caption, &box);
        hidden->hide();
        return hidden;
    };
    QPushButton* action = box.addButton(actionCaption, QMessageBox::AcceptRole);
    QPushButton* cancel = button(cancelCaption, QMessageBox::RejectRole, showCancel);
    QPushButton* alternate = button(altCaption, QMessageBox::ActionRole, showAlt);

    if (beep) {
        if (beeper())
            beeper()();
        else
            QApplication::beep();
    }

    const AlertDialog dialog{request, box, action, cancel, alternate};
    QAbstractButton* pressed = presenter() ? presenter()(dialog) : presentModal(dialog);
    if (pressed && pressed == action) return kAlertChoiceAction;
    if (pressed && pressed == cancel) return kAlertChoiceCancel;
    if (pressed && pressed == alternate) return kAlertChoiceAlternate;
    // A null answer, or a button that is none of the three, counts as Cancel even when no Cancel
    // button is shown.
    return kAlertChoiceCancel;
}

ScopedAlertAnswer::ScopedAlertAnswer(qint64 choice) : m_choice(choice) {
    // The lambda captures this, so the object must stay where it is while installed. Nested ones
    // must end in reverse order, or the later destructor would reinstall a presenter whose object
    // is gone.
    m_previous = setAlertPresenter([this](const AlertDialog& d) -> QAbstractButton* {
        m_alerts.append(d.request);
        // Queued answers go first, then m_choice repeats: with Alternate queued and m_choice
        // Action, three alerts get Alternate, Action, Action.
        const qint64 choice = m_queued.isEmpty() ? m_choice : m_queued.takeFirst();
        switch (choice) {
        case kAlertChoiceAction:
            return d.action;
        case kAlertChoiceAlternate:
            return d.request.showAlt ? d.alternate : nullptr;
        default:
            return d.request.showCancel ? d.cancel : nullptr;
        }
    });
}

ScopedAlertAnswer::~ScopedAlertAnswer() {
    setAlertPresenter(std::move(m_previous));
}

} // namespace qvToolbox
