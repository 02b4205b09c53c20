/*
 * Builds the five items into an exclusive group and passes a click on as Pressed, with the action
 * itself. The group has to exist before Constructor runs, because addButton puts each new item
 * into it.
 */
#include "ui/preferences/Toolbar_Prefs.h"

#include "core/desktop/Pictures.h"
#include "common/Texts.h"

#include <QAction>
#include <QActionGroup>

Toolbar_Prefs::Toolbar_Prefs(QWidget* parent) : NamedToolbar(parent) {
    setObjectName(QStringLiteral("Toolbar_Prefs1"));
    // One pressed item at a time: the one of the pane on show.
    m_group = new QActionGroup(this);
    m_group->setExclusive(true);
    Constructor();
    // A click or trigger() raises actionTriggered, setChecked does not, so presetting General
    // emits nothing.
    connect(this, &QToolBar::actionTriggered, this, [this](QAction* a) { Q_EMIT Pressed(a); });
}

void Toolbar_Prefs::Constructor() {
    GeneralButton = addButton("GeneralButton", GenericStrings::kPrefPanel_General(), Btn_Prefs(), true);
    FilesButton = addButton("FilesButton", Multilingua::kPMap(), Btn_Duplicate_lightblue(), false);
    DownloadButton = addButton("DownloadButton", Multilingua::kPDow(), Btn_Import_Green(), false);
    SkipButton = addButton("SkipButton", Multilingua::kSkip(), Btn_Skip_Orange(), false);
    NetworkButton = addButton("NetworkButton", GenericStrings::kPrefPanel_Network(), Btn_Server_Blue(), false);
}

QAction* Toolbar_Prefs::addButton(const char* name, const QString& caption, const QIcon& icon, bool pressed) {
    // Qualified because this class's own addButton hides the base's.
    QAction* a = NamedToolbar::addButton(name, caption, icon);
    a->setCheckable(true);
    a->setChecked(pressed);
    m_group->addAction(a);
    return a;
}

