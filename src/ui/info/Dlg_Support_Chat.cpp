#include "ui/info/Dlg_Support_Chat.h"

#include "common/Texts.h"
#include "ui/info/MakerServer.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QVBoxLayout>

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

Dlg_Support_Chat::Dlg_Support_Chat() : QWidget(nullptr, Qt::Window) {
    setObjectName(QStringLiteral("Dlg_Support_Chat"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(kStandardButtons::kHelpBtn());
    resize(600, 720);
    setMinimumSize(64, 64);
    setMaximumSize(32000, 32000);

    m_viewer = new QLabel(this);
    m_viewer->setObjectName(QStringLiteral("HTMLViewer1"));
    m_viewer->setTextFormat(Qt::RichText);
    m_viewer->setAlignment(Qt::AlignCenter);
    m_viewer->setOpenExternalLinks(true);
    m_viewer->setText(QStringLiteral("<a href=\"%1\">%2</a>")
                          .arg(MakerServer::supportChatPage().toString(QUrl::FullyEncoded).toHtmlEscaped(),
                               StandardMenus::kHelpSupportMenu().toHtmlEscaped()));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_viewer);

    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        move(area.center() - QPoint(width() / 2, height() / 2));
    }
}

void Dlg_Support_Chat::showInFront() {
    show();
    raise();
    activateWindow();
}
