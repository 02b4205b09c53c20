/*
 * Builds the toolbar's row of actions in its constructor, left to right in the order of the calls,
 * and reports presses through the single signal Pressed. Buttons come from addButton with a
 * caption and a picture looked up by name, spaces from addSpace, which wraps an empty widget in an
 * action. The receiver gets the action itself and can tell the items apart by object name.
 */
#include "ui/main_window/Toolbar_Main.h"

#include "common/Texts.h"
#include "ui/main_window/WindowPictures.h"

#include <QAction>
#include <QWidget>

Toolbar_Main::Toolbar_Main(QWidget* parent) : NamedToolbar(parent) {
    setObjectName(QStringLiteral("ToolbarMain"));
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
    // The one flexible space takes up the spare width, which pushes Help and Preferences to the
    // far end.
    FlexibleSpace = addSpace("FlexibleSpace", true);
    HelpButton = addButton("HelpButton", kStandardButtons::kHelpBtn(),
                           WindowPictures::named(QStringLiteral("Btn_Support_Blue")));
    PreferencesButton = addButton("PreferencesButton", kStandardButtons::kPreferencesBtn(),
                                  WindowPictures::named(QStringLiteral("Btn_Prefs")));

    // QToolBar raises actionTriggered for whichever of its actions fires, so a button added later
    // needs no connection of its own.
    connect(this, &QToolBar::actionTriggered, this, [this](QAction* a) { Q_EMIT Pressed(a); });
}

QAction* Toolbar_Main::addSpace(const char* name, bool flexible) {
    auto* w = new QWidget(this);
    if (flexible)
        w->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    else
        w->setFixedWidth(16);
    // The toolbar shows or hides an embedded widget through the action that addWidget returns, so
    // the action, not the widget, carries the name and is handed back.
    QAction* a = addWidget(w);
    a->setObjectName(QString::fromLatin1(name));
    a->setText(QStringLiteral("Untitled"));
    a->setToolTip(QString());
    a->setEnabled(true);
    return a;
}
