/*
 * Lets a test outside the process watch the application through files in one folder. Once
 * installed, a timer looks for a request and answers it with a fresh snapshot of the visible
 * widgets and menu items, one tab-separated line for each. Names, titles and texts pass through
 * flat first, because a stray tab or line break would shift the columns a test reads. Addresses
 * meant for the system opener are appended to a file in the same folder.
 */
#include "app/TestHooks.h"

#include "common/desktop/SystemOpener.h"
#include "ui/info/MakerServer.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QSaveFile>
#include <QSslCertificate>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QWidget>

#include <functional>

namespace {

QString flag(bool on) {
    return on ? QStringLiteral("1") : QStringLiteral("0");
}

// Swaps each such character for one space, so the length stays: a menu text "Save\tCtrl+S" becomes
// "Save Ctrl+S".
QString flat(QString text) {
    for (QChar& c : text)
        if (c == u'\t' || c == u'\n' || c == u'\r') c = u' ';
    return text;
}

// Fills one placeholder of a record but four of its columns.
QString rectText(const QRect& r) {
    return QStringLiteral("%1\t%2\t%3\t%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// The rectangle of a widget in screen pixels.
QRect screenRect(const QWidget* w, const QRect& local) {
    // Qt's coordinates are device-independent, so position and size are both scaled: at a ratio of
    // 1.5, a left edge of 101 becomes 152 and a width of 33 becomes 50.
    const qreal ratio = w->devicePixelRatioF();
    const QPoint topLeft = w->mapToGlobal(local.topLeft());
    return QRect(QPoint(qRound(topLeft.x() * ratio), qRound(topLeft.y() * ratio)),
                 QSize(qRound(local.width() * ratio), qRound(local.height() * ratio)));
}

QString widgetText(const QWidget* w) {
    // The first match wins, so a label or button shown as a window of its own reports its title,
    // not its text.
    if (w->isWindow()) return w->windowTitle();
    if (auto* b = qobject_cast<const QAbstractButton*>(w)) return b->text();
    if (auto* l = qobject_cast<const QLabel*>(w)) return l->text();
    // A password field shows dots, and so does its description.
    if (auto* e = qobject_cast<const QLineEdit*>(w))
        return e->echoMode() == QLineEdit::Normal ? e->text() : QString(e->text().size(), u'*');
    if (auto* c = qobject_cast<const QComboBox*>(w)) return c->currentText();
    return {};
}

QString widgetName(const QWidget* w) {
    // A toolbar's buttons carry the name of their action.
    if (auto* b = qobject_cast<const QToolButton*>(w); b && w->objectName().isEmpty() && b->defaultAction())
        return b->defaultAction()->objectName();
    return w->objectName();
}

QString checkedText(const QWidget* w) {
    // For a window: whether it is the active one, the one that has the keyboard.
    if (w->isWindow()) return flag(w->isActiveWindow());
    auto* b = qobject_cast<const QAbstractButton*>(w);
    // "-" keeps a control that cannot be checked apart from one that is merely unchecked, which
    // gives "0".
    if (!b || !b->isCheckable()) return QStringLiteral("-");
    return flag(b->isChecked());
}

// Writes the same columns as a widget's line, with the owner's class in the class column. Actions
// are not widgets, so the caller passes a function that finds an action's rectangle in owner's
// coordinates.
void describeActions(QStringList& out, const QWidget* owner, const QList<QAction*>& actions,
                     const std::function<QRect(QAction*)>& geometry) {
    for (QAction* a : actions) {
        if (!a->isVisible() || a->isSeparator()) continue;
        const QRect r = geometry(a);
        // An action without an area offers nothing to click.
        if (r.isEmpty()) continue;
        out << QStringLiteral("action\t%1\t%2\t%3\t%4\t%5\t%6\t%7")
                   .arg(flat(a->objectName()), QString::fromLatin1(owner->metaObject()->className()),
                        rectText(screenRect(owner, r)), flag(a->isEnabled()),
                        a->isCheckable() ? flag(a->isChecked()) : QStringLiteral("-"),
                        flat(owner->window()->windowTitle()), flat(a->text()));
    }
}

QStringList describeScreen() {
    QStringList out;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (!top->isVisible()) continue;
        QList<QWidget*> widgets{top};
        widgets += top->findChildren<QWidget*>();
        for (QWidget* w : std::as_const(widgets)) {
            // isVisible() also holds for a widget that is covered or scrolled out of view, so a
            // listed rectangle may not be in sight.
            if (!w->isVisible()) continue;
            // All values go into one arg() call, which replaces them in a single pass: a "%1"
            // inside a title stays as it is.
            out << QStringLiteral("%1\t%2\t%3\t%4\t%5\t%6\t%7\t%8")
                       .arg(w->isWindow() ? QStringLiteral("window") : QStringLiteral("widget"), flat(widgetName(w)),
                            QString::fromLatin1(w->metaObject()->className()),
                            rectText(screenRect(w, w->rect())), flag(w->isEnabled()), checkedText(w),
                            flat(top->windowTitle()), flat(widgetText(w)));
            if (auto* bar = qobject_cast<QMenuBar*>(w))
                describeActions(out, bar, bar->actions(), [bar](QAction* a) { return bar->actionGeometry(a); });
            else if (auto* menu = qobject_cast<QMenu*>(w))
                describeActions(out, menu, menu->actions(),
                                [menu](QAction* a) { return menu->actionGeometry(a); });
        }
    }
    return out;
}

void answerProbe(const QString& folder) {
    QFile request(folder + QStringLiteral("/probe-request"));
    if (!request.exists() || !request.open(QIODevice::ReadOnly)) return;
    const QByteArray token = request.readAll().trimmed();
    request.close();
    // Removed before the answer appears, so the next tick does not answer it again and a test that
    // has seen the answer can write a new request at once.
    request.remove();
    // QSaveFile puts the finished file in place only on commit(), so a polling test never reads
    // half an answer.
    QSaveFile answer(folder + QStringLiteral("/probe"));
    if (!answer.open(QIODevice::WriteOnly)) return;
    answer.write(token + '\n' + describeScreen().join(u'\n').toUtf8() + '\n');
    answer.commit();
}

} // namespace

namespace TestHooks {

void installFromEnvironment() {
    const QString folder = qEnvironmentVariable("HARVELON_TEST_HOOKS");
    if (folder.isEmpty() || !QDir(folder).exists()) return;
    // Whatever would go to the system's opener is recorded instead.
    // A test may have it fail, as a system without a program for the address does.
    setSystemOpener([folder](const QUrl& url) {
        QFile f(folder + QStringLiteral("/opened"));
        if (f.open(QIODevice::Append | QIODevice::Text)) f.write(url.toString().toUtf8() + '\n');
        // Looked up on each call, so a test can switch the failure on and off during a run; the
        // address is recorded either way.
        return !QFile::exists(folder + QStringLiteral("/opener-fails"));
    });
    // Polled, so that a request is answered in nested event loops (modal windows, menus) too.
    auto* timer = new QTimer(qApp);
    // The folder is captured by value because the timer outlives this function.
    QObject::connect(timer, &QTimer::timeout, qApp, [folder] { answerProbe(folder); });
    timer->start(50);
    // A local stand-in for the maker's server, and the test authority that issued its certificate.
    const QString maker = qEnvironmentVariable("HARVELON_TEST_MAKER_SERVER");
    if (!maker.isEmpty()) MakerServer::setAddress(maker);
    const QString authority = qEnvironmentVariable("HARVELON_TEST_MAKER_CA");
    if (!authority.isEmpty()) MakerServer::setTestAuthorities(QSslCertificate::fromPath(authority));
}

} // namespace TestHooks
