/*
 * Builds and drives a window that shows one web page above a strip with a Close button. The
 * constructor makes and lays out the children but loads nothing. Showing the window leads to its
 * activation, which asks the subclass for pageAddress() and loads it; a successful load then hides
 * the wheel. The free functions near the top take the window, the view or App() instead of using
 * this class, so other windows can call them too.
 */
#include "ui/info/WebPageWindow.h"

#include "app/Main.h"
#include "app/Menu.h"
#include "common/Texts.h"
#include "core/desktop/Pictures.h"
#include "ui/info/PaintCanvas.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTimer>

namespace {

// An indeterminate wheel: a ring of dots with one bright dot going round while it is visible.
class BusyWheel : public QWidget {
public:
    explicit BusyWheel(QWidget* parent) : QWidget(parent) {
        setFocusPolicy(Qt::NoFocus);
        m_timer.setInterval(100);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] {
            // Eight steps of 100 ms bring the bright dot round in 0.8 s; after step 7 it returns
            // to 0.
            m_step = (m_step + 1) % 8;
            update();
        });
    }

protected:
    // The timer runs only while the wheel is visible, so a hidden wheel causes no repaints.
    void showEvent(QShowEvent*) override { m_timer.start(); }
    void hideEvent(QHideEvent*) override { m_timer.stop(); }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.translate(width() / 2.0, height() / 2.0);
        const double r = qMin(width(), height()) / 2.0;
        for (int i = 0; i < 8; ++i) {
            QColor c = palette().color(QPalette::WindowText);
            c.setAlphaF(i == m_step ? 1.0 : 0.25);
            p.setPen(Qt::NoPen);
            p.setBrush(c);
            // Each dot is drawn at the top and the painter then turns by 45 degrees, 8 x 45 = 360.
            // In a 16 x 16 wheel r is 8, so a dot of radius 1.6 sits 5.6 from the centre and
            // reaches 7.2, inside the edge.
            p.drawEllipse(QPointF(0, -r * 0.7), r * 0.2, r * 0.2);
            p.rotate(45);
        }
    }

private:
    QTimer m_timer;
    int m_step = 0;
};

// Focus on a descendant of the view's widget counts as well. A missing view, widget or focus gives
// false.
bool viewHasFocus(QWidget* window, IWebView* view) {
    QWidget* focus = window->focusWidget();
    QWidget* w = view ? view->widget() : nullptr;
    return w && focus && (focus == w || w->isAncestorOf(focus));
}

} // namespace

QString infoVersionLine() {
    Main* app = App();
    QString line = app ? app->Prefs_AppVersion : QString();
    line += QStringLiteral(" 64bit");
    if (app && app->isSandBoxed) line += QStringLiteral(" (SandBoxed)");
    return line;
}

const QIcon& infoAppIcon() {
    Main* app = App();
    const QIcon& own = Pictures::byName(app ? app->Prefs_AppIcon : QString());
    return own.isNull() ? Icon_App_Default() : own;
}

void addWebViewEditHandlers(QWidget* window, IWebView* view) {
    Menu& bar = Menu::instance();
    const struct {
        const char* item;
        IWebView::Edit command;
    } commands[] = {
        {"EditCut", IWebView::Edit::Cut},
        {"EditCopy", IWebView::Edit::Copy},
        {"EditPaste", IWebView::Edit::Paste},
        {"EditClear", IWebView::Edit::Clear},
        // The menu bar's select-all item has this name; a handler under "EditSelectAll" would never run.
        {"EditSelectAllMenu", IWebView::Edit::SelectAll},
    };
    for (const auto& c : commands) {
        // Copied by value into the handler, because the commands array is gone once this function
        // returns. The view is captured as a bare pointer and must still exist whenever the
        // handler runs.
        const IWebView::Edit command = c.command;
        bar.AddMenuHandler(window, QString::fromLatin1(c.item), [window, view, command] {
            if (!viewHasFocus(window, view)) return false;
            view->edit(command);
            return true;
        });
    }
    bar.installShortcuts(window);
}

WebPageWindow::WebPageWindow(const QString& objectName, const QString& title, const QString& sku)
    : QDialog(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                           Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint),
      mSKU(sku) {
    setObjectName(objectName);
    // The window must therefore be created with new, and a caller must not use its pointer after
    // closing.
    setAttribute(Qt::WA_DeleteOnClose);
    resize(900, 500);
    setMinimumSize(600, 300);
    setMaximumSize(32000, 32000);

    m_viewer = WebViews::create(this);
    m_viewer->widget()->setObjectName(QStringLiteral("HTML_Viewer"));
    // A failed load is ignored here, so the wheel keeps turning.
    m_viewer->loadFinished = [this](bool ok) {
        if (ok) HTML_Viewer_DocumentComplete();
    };

    m_close = new QPushButton(kStandardButtons::kCloseBtn(), this);
    m_close->setObjectName(QStringLiteral("PB_Close"));
    m_close->setDefault(true);
    m_close->setAutoDefault(true);
    connect(m_close, &QPushButton::clicked, this, &WebPageWindow::PB_Close_Pressed);

    m_wheel = new BusyWheel(this);
    m_wheel->setObjectName(QStringLiteral("Progress_Wheel"));

    m_icon = new PaintCanvas(this);
    m_icon->setObjectName(QStringLiteral("Canvas1"));
    m_icon->paint = [](QPainter& p, const QSize& size) { PaintCanvas::drawStretched(p, infoAppIcon(), size); };

    m_name = new QLabel(QStringLiteral("Harvelon"), this);
    m_name->setObjectName(QStringLiteral("StaticText7"));
    QFont bold = m_name->font();
    bold.setBold(true);
    m_name->setFont(bold);
    m_name->setStyleSheet(QStringLiteral("color: #4F4F4F"));

    m_version = new QLabel(QStringLiteral("-"), this);
    m_version->setObjectName(QStringLiteral("StaticText4"));
    QFont small = m_version->font();
    small.setPointSize(10);
    m_version->setFont(small);
    m_version->setStyleSheet(QStringLiteral("color: #2D5382"));
    for (QLabel* label : {m_name, m_version}) {
        label->setTextFormat(Qt::PlainText);
        label->setTextInteractionFlags(Qt::NoTextInteraction);
    }
    StaticText4_Opening();

    setTabOrder(m_viewer->widget(), m_close);
    addWebViewEditHandlers(this, m_viewer.get());
    setWindowTitle(title);
    // Places the children for the size set above. The null event marks this direct call, and
    // resizeEvent() then skips the base class.
    resizeEvent(nullptr);
}

void WebPageWindow::StaticText4_Opening() {
    m_version->setText(infoVersionLine());
}

void WebPageWindow::resizeEvent(QResizeEvent* event) {
    // Anchored as designed for 900 x 500: the view takes all growth, the strip stays at the bottom.
    const int w = width(), h = height();
    // At 900 x 500 the view gets 900 x 443, the button spans x 780 to 880, and the wheel ends at
    // 768, 12 pixels before it.
    m_viewer->widget()->setGeometry(0, 0, w, h - 57);
    m_close->setGeometry(w - 120, h - 40, 100, 20);
    m_wheel->setGeometry(w - 148, h - 37, 16, 16);
    m_icon->setGeometry(9, h - 44, 32, 32);
    m_name->setGeometry(50, h - 46, 420, 20);
    m_version->setGeometry(50, h - 28, 420, 20);
    if (event) QDialog::resizeEvent(event);
}

bool WebPageWindow::event(QEvent* event) {
    if (event->type() == QEvent::WindowActivate) Event_Activated();
    return QDialog::event(event);
}

// The load waits until here because pageAddress() is pure virtual and cannot be called from the
// constructor.
void WebPageWindow::Event_Activated() {
    // Every activation loads the page again, the first one included.
    m_viewer->load(pageAddress());
}

void WebPageWindow::HTML_Viewer_DocumentComplete() {
    // Nothing shows the wheel again, so reloads at later activations run without it.
    if (m_wheel) m_wheel->setVisible(false);
}

void WebPageWindow::PB_Close_Pressed() {
    // Qt defers the deletion, so the button is not destroyed inside its own click signal.
    close();
}

void WebPageWindow::ShowWindow() {
    // Set before show(), since a change of modality has no effect on a window already visible.
    setWindowModality(Qt::ApplicationModal);
    show();
    raise();
    activateWindow();
}

void WebPageWindow::ShowModal() {
    setAttribute(Qt::WA_DeleteOnClose, true);
    setWindowModality(Qt::ApplicationModal);
    // Runs its own event loop until the window closes. The object is deleted by the time this
    // returns, so no member may be touched after it.
    exec();
}
