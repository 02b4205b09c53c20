#include "ui/info/Dlg_VersionHistory.h"

#include "app/core/Main.h"
#include "app/core/Pictures.h"
#include "common/Texts.h"
#include "ui/info/MakerServer.h"

#include <QEventLoop>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

Dlg_VersionHistory::Dlg_VersionHistory(const QString& title, const QString& sku, const QString& fromVersion,
                                       const QString& toVersion, QWidget* parent)
    : QWidget(parent, Qt::Window), mSKU(sku), mFromVersion(fromVersion), mToVersion(toVersion) {
    setObjectName(QStringLiteral("Dlg_VersionHistory"));
    setWindowTitle(title);
    resize(900, 500);
    setMinimumSize(600, 300);
    setMaximumSize(32000, 32000);

    const QUrl page = MakerServer::newsPage(mSKU, mFromVersion, mToVersion);
    m_viewer = new QLabel(this);
    m_viewer->setObjectName(QStringLiteral("HTML_Viewer"));
    m_viewer->setTextFormat(Qt::RichText);
    m_viewer->setAlignment(Qt::AlignCenter);
    m_viewer->setOpenExternalLinks(true);
    m_viewer->setText(QStringLiteral("<a href=\"%1\">%2</a>")
                          .arg(page.toString(QUrl::FullyEncoded).toHtmlEscaped(), title.toHtmlEscaped()));

    m_icon = new QLabel(this);
    m_icon->setObjectName(QStringLiteral("Canvas1"));
    const QIcon& icon = App() && !App()->Prefs_AppIcon.isNull() ? App()->Prefs_AppIcon : Icon_App_Default();
    m_icon->setPixmap(icon.pixmap(32, 32));
    m_name = new QLabel(QStringLiteral("Harvelon"), this);
    m_name->setObjectName(QStringLiteral("StaticText7"));
    QFont bold = m_name->font();
    bold.setBold(true);
    m_name->setFont(bold);
    m_version = new QLabel(App() ? App()->Prefs_AppVersion : QStringLiteral("-"), this);
    m_version->setObjectName(QStringLiteral("StaticText4"));
    m_close = new QPushButton(kStandardButtons::kCloseBtn(), this);
    m_close->setObjectName(QStringLiteral("PB_Close"));
    m_close->setDefault(true);
    connect(m_close, &QPushButton::clicked, this, &QWidget::close);

    auto* names = new QVBoxLayout;
    names->addWidget(m_name);
    names->addWidget(m_version);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(m_icon);
    bottom->addLayout(names, 1);
    bottom->addWidget(m_close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_viewer, 1);
    layout->addLayout(bottom);
    setAttribute(Qt::WA_DeleteOnClose);
}

void Dlg_VersionHistory::ShowModal() {
    setAttribute(Qt::WA_DeleteOnClose, false);
    setWindowModality(Qt::ApplicationModal);
    show();
    QPointer<QWidget> guard(this);
    QEventLoop loop;
    while (guard && isVisible())
        loop.processEvents(QEventLoop::WaitForMoreEvents);
}
