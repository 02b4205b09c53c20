#include "ui/info/Dlg_About.h"

#include "app/Menu.h"
#include "app/core/Main.h"
#include "app/core/Pictures.h"
#include "common/Texts.h"

#include <QAction>
#include <QLabel>
#include <QPointer>

namespace {
QPointer<Dlg_About> g_about;

QLabel* centredLabel(QWidget* parent, const char* name, const QRect& rect) {
    auto* label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->setGeometry(rect);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    label->setTextFormat(Qt::PlainText);
    return label;
}
} // namespace

Dlg_About* Dlg_About::instance() {
    if (!g_about) g_about = new Dlg_About;
    return g_about;
}

Dlg_About* Dlg_About::existing() {
    return g_about;
}

Dlg_About::Dlg_About()
    : QWidget(nullptr, Qt::Window | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint) {
    setObjectName(QStringLiteral("Dlg_About"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QString());
    setFixedSize(420, 233);

    m_icon = new QLabel(this);
    m_icon->setObjectName(QStringLiteral("Canvas1"));
    m_icon->setGeometry(178, 16, 64, 64);
    const QIcon& icon = App() && !App()->Prefs_AppIcon.isNull() ? App()->Prefs_AppIcon : Icon_App_Default();
    m_icon->setPixmap(icon.pixmap(64, 64));

    m_name = centredLabel(this, "StaticText7", QRect(0, 81, 420, 25));
    QFont nameFont = m_name->font();
    nameFont.setBold(true);
    nameFont.setPointSize(18);
    m_name->setFont(nameFont);
    m_name->setStyleSheet(QStringLiteral("color: #4F4F4F"));
    m_name->setText(QStringLiteral("Harvelon"));

    m_version = centredLabel(this, "ST_Version", QRect(0, 106, 420, 20));
    m_version->setStyleSheet(QStringLiteral("color: #2D5382"));
    m_version->setText(App() ? App()->Prefs_AppVersion : QString());

    m_copyright = centredLabel(this, "StaticText1", QRect(8, 171, 405, 40));
    m_copyright->setStyleSheet(QStringLiteral("color: #2D5382"));
    m_copyright->setWordWrap(true);
    m_copyright->setText(Version::kAppCopyright());

    AddMenuHandlers();
}

void Dlg_About::AddMenuHandlers() {
    Menu& bar = Menu::instance();
    bar.AddMenuHandler(this, QStringLiteral("FileClose"), [this] { return _FileClose_Action(); });
    bar.SetMenuBarSelectedHandler(this, [] {
        if (QAction* close = Menu::instance().item(QStringLiteral("FileClose"))) close->setEnabled(true);
    });
    bar.installShortcuts(this);
}

bool Dlg_About::_FileClose_Action() {
    close();
    return true;
}

void Dlg_About::showInFront() {
    show();
    raise();
    activateWindow();
}
