/*
 * Shows one web page in a single shared window. The constructor sizes the window, creates the
 * view, centres the window and then starts the load, which needs the view to exist. Closing
 * deletes the window and clears the shared pointer, so the next request starts with a new page.
 */
#include "ui/info/Dlg_Support_Chat.h"

#include "common/Texts.h"
#include "ui/info/MakerServer.h"
#include "ui/info/WebPageWindow.h"

#include <QGuiApplication>
#include <QPointer>
#include <QScreen>

namespace {
QPointer<Dlg_Support_Chat> g_chat;
}

Dlg_Support_Chat* Dlg_Support_Chat::instance() {
    if (!g_chat) g_chat = new Dlg_Support_Chat;
    return g_chat;
}

Dlg_Support_Chat* Dlg_Support_Chat::existing() {
    return g_chat;
}

Dlg_Support_Chat::Dlg_Support_Chat()
    : QWidget(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint |
                           Qt::WindowMaximizeButtonHint) {
    setObjectName(QStringLiteral("Dlg_Support_Chat"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(kStandardButtons::kHelpBtn());
    // The window is still hidden, so Qt holds the resize event back until it is shown;
    // resizeEvent() therefore finds m_viewer already set.
    resize(600, 720);
    setMinimumSize(64, 64);
    setMaximumSize(32000, 32000);

    m_viewer = WebViews::create(this);
    m_viewer->widget()->setObjectName(QStringLiteral("HTMLViewer1"));
    m_viewer->widget()->setGeometry(0, 0, 600, 720);
    addWebViewEditHandlers(this, m_viewer.get());

    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        // On a 1920 by 1080 screen at the origin the centre is (959, 539), which puts the corner
        // at (659, 179).
        move(area.center() - QPoint(width() / 2, height() / 2));
    }
    Event_Opening();
}

void Dlg_Support_Chat::Event_Opening() {
    m_viewer->load(MakerServer::supportChatPage());
}

void Dlg_Support_Chat::resizeEvent(QResizeEvent* event) {
    m_viewer->widget()->setGeometry(rect());
    QWidget::resizeEvent(event);
}

void Dlg_Support_Chat::showInFront() {
    show();
    raise();
    activateWindow();
}
