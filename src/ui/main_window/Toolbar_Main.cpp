#include "ui/main_window/Toolbar_Main.h"

#include "common/Texts.h"
#include "ui/main_window/WindowPictures.h"

#include <QAction>
#include <QEvent>
#include <QWidget>

Toolbar_Main::Toolbar_Main(QWidget* parent) : QToolBar(parent) {
    setObjectName(QStringLiteral("ToolbarMain"));
    setMovable(false);
    setFloatable(false);
    setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    setIconSize(QSize(32, 32));
    // The window's own context menu would offer to hide the toolbar; it has no way back.
    setContextMenuPolicy(Qt::PreventContextMenu);

    DumpButton =
        addButton("DumpButton", Multilingua::kDump(), WindowPictures::named(QStringLiteral("Btn_Run_Blue")));
    PauseButton = addButton("PauseButton", kStandardButtons::kPauseBtn(),
                            WindowPictures::named(QStringLiteral("Btn_Pause_Orange")));
    StopButton = addButton("StopButton", kStandardButtons::kStopBtn(),
                           WindowPictures::named(QStringLiteral("Btn_Stop_Red")));
    Separator1 = addSpace("Separator1", false);
    ListsButton = addButton("ListsButton", GenericStrings::kLists(),
                            WindowPictures::named(QStringLiteral("Btn_Document_LightBlue")));
    AuthenticationButton = addButton("AuthenticationButton", Multilingua::kAccount(),
                                     WindowPictures::named(QStringLiteral("Btn_Contact_Brown")));
    Separator2 = addSpace("Separator2", false);
    DownloadsButton = addButton("DownloadsButton", Multilingua::kDownloadsFolder(),
                                WindowPictures::named(QStringLiteral("Btn_Download_Folder_Green")));
    FlexibleSpace = addSpace("FlexibleSpace", true);
    HelpButton = addButton("HelpButton", kStandardButtons::kHelpBtn(),
                           WindowPictures::named(QStringLiteral("Btn_Support_Blue")));
    PreferencesButton = addButton("PreferencesButton", kStandardButtons::kPreferencesBtn(),
                                  WindowPictures::named(QStringLiteral("Btn_Prefs")));

    connect(this, &QToolBar::actionTriggered, this, [this](QAction* a) { Q_EMIT Pressed(a); });
}

QAction* Toolbar_Main::item(const QString& name) const {
    for (QAction* a : actions())
        if (a->objectName() == name) return a;
    return nullptr;
}

bool Toolbar_Main::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::ToolTip) return true;
    return QToolBar::eventFilter(watched, event);
}

QAction* Toolbar_Main::addButton(const char* name, const QString& caption, const QIcon& icon) {
    auto* a = new QAction(icon, caption, this);
    a->setObjectName(QString::fromLatin1(name));
    a->setEnabled(true);
    a->setToolTip(QString());
    addAction(a);
    // An empty tooltip would show the caption again; the items have none.
    if (QWidget* button = widgetForAction(a)) button->installEventFilter(this);
    return a;
}

QAction* Toolbar_Main::addSpace(const char* name, bool flexible) {
    auto* w = new QWidget(this);
    if (flexible)
        w->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    else
        w->setFixedWidth(16);
    QAction* a = addWidget(w);
    a->setObjectName(QString::fromLatin1(name));
    a->setText(QStringLiteral("Untitled"));
    a->setToolTip(QString());
    a->setEnabled(true);
    return a;
}
