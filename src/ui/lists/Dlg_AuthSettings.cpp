/*
 * Builds a small modal login window and carries a user name and password between its two fields
 * and the application object. Construction does everything in one pass: window setup, controls,
 * menu handlers, then loading the values and fitting the layout to the label texts. OK copies the
 * fields back and signals the change before closing, while Cancel just closes. The window deletes
 * itself on closing, and a self-clearing pointer tells the next request to build a new one.
 */
#include "ui/lists/Dlg_AuthSettings.h"

#include "app/Main.h"
#include "app/Menu.h"
#include "common/Failures.h"
#include "common/Texts.h"
#include "common/desktop/qvToolboxDesktop.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

namespace {
// QPointer turns null when the window is destroyed, so existing() then gives nullptr and
// instance() builds afresh.
QPointer<Dlg_AuthSettings> g_auth;

// Fixed colours that do not follow the system's appearance.
void setColours(QWidget* w, bool field) {
    QPalette pal = w->palette();
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        pal.setColor(group, QPalette::WindowText, Qt::black);
        pal.setColor(group, QPalette::Text, Qt::black);
        // The black text set above needs a white base in a field, or a dark system palette could
        // leave dark text on a dark ground.
        if (field) pal.setColor(group, QPalette::Base, Qt::white);
    }
    w->setPalette(pal);
}
} // namespace

Dlg_AuthSettings* Dlg_AuthSettings::instance() {
    if (!g_auth) g_auth = new Dlg_AuthSettings();
    return g_auth;
}

Dlg_AuthSettings* Dlg_AuthSettings::existing() {
    return g_auth;
}

// The order matters: Event_Opening reads and moves controls that CreateControls makes. As it runs
// here and not on showing, instance() does not reload the fields of a window that still exists.
Dlg_AuthSettings::Dlg_AuthSettings() : QDialog(nullptr) {
    _Layout();
    CreateControls();
    AddMenuHandlers();
    Event_Opening();
}

bool Dlg_AuthSettings::IsEventImplemented(const QString& eventName) {
    return eventName == QLatin1String("Opening") || eventName == QLatin1String("MenuBarSelected");
}

// ---- Construction -------------------------------------------------------------------------------------

void Dlg_AuthSettings::_Layout() {
    setObjectName(QStringLiteral("Dlg_AuthSettings"));
    setWindowTitle(Multilingua::kAuthentication());
    // Accepting or rejecting also leads to deletion, so callers must not keep the raw pointer past
    // closing.
    setAttribute(Qt::WA_DeleteOnClose, true);
    // Modal without a parent window: there is no main window to attach a sheet to on this system.
    setModal(true);
    setWindowModality(Qt::ApplicationModal);
    // Only OK and Cancel close it: no close or zoom box.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowMinimizeButtonHint);
    setFixedSize(DesignWidth, DesignHeight);
}

void Dlg_AuthSettings::CreateControls() {
    _CreateControls0();
}

void Dlg_AuthSettings::_CreateControls0() {
    m_Push_OK = new QPushButton(kStandardButtons::kOkBtn(), this);
    m_Push_OK->setObjectName(QStringLiteral("Push_OK"));
    m_Push_OK->setGeometry(263, 91, 90, 20);
    m_Push_OK->setDefault(true);
    // Buttons in a QDialog are auto-default unless told otherwise, and a focused one would take
    // over Enter. With this off for both buttons, Enter presses OK even while Cancel has the
    // focus.
    m_Push_OK->setAutoDefault(false);
    connect(m_Push_OK, &QPushButton::clicked, this, [this] { Push_OK_Pressed(); });

    m_Push_Cancel = new QPushButton(kStandardButtons::kCancelBtn(), this);
    m_Push_Cancel->setObjectName(QStringLiteral("Push_Cancel"));
    m_Push_Cancel->setGeometry(165, 91, 90, 20);
    m_Push_Cancel->setAutoDefault(false);
    connect(m_Push_Cancel, &QPushButton::clicked, this, [this] { Push_Cancel_Pressed(); });

    m_ED_UserID = new QLineEdit(this);
    m_ED_UserID->setObjectName(QStringLiteral("ED_UserID"));
    m_ED_UserID->setGeometry(153, 18, 200, 22);
    setColours(m_ED_UserID, true);
    // Connected before Event_Opening fills the field, so the stored text passes through the
    // handler too.
    connect(m_ED_UserID, &QLineEdit::textChanged, this, [this] { ED_UserID_TextChanged(); });

    m_ED_Password = new QLineEdit(this);
    m_ED_Password->setObjectName(QStringLiteral("ED_Password"));
    m_ED_Password->setGeometry(153, 54, 200, 22);
    // Masked; a masked field also offers no copy or cut.
    m_ED_Password->setEchoMode(QLineEdit::Password);
    setColours(m_ED_Password, true);
    connect(m_ED_Password, &QLineEdit::textChanged, this, [this] { ED_Password_TextChanged(); });

    m_ST_Name = new QLabel(Multilingua::kUserAccountID(), this);
    m_ST_Name->setObjectName(QStringLiteral("ST_Name"));
    m_ST_Name->setGeometry(20, 18, 127, 22);
    m_ST_Name->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_ST_Name->setTextFormat(Qt::PlainText);
    setColours(m_ST_Name, false);

    m_ST_Password = new QLabel(GenericStrings::kPasswordLabel(), this);
    m_ST_Password->setObjectName(QStringLiteral("ST_Password"));
    m_ST_Password->setGeometry(20, 54, 127, 22);
    m_ST_Password->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_ST_Password->setTextFormat(Qt::PlainText);
    setColours(m_ST_Password, false);

    // The chain is circular: from the user name, where the focus starts, Tab goes to the password,
    // then OK, then Cancel.
    setTabOrder(m_Push_OK, m_Push_Cancel);
    setTabOrder(m_Push_Cancel, m_ED_UserID);
    setTabOrder(m_ED_UserID, m_ED_Password);
}

// ---- Events -------------------------------------------------------------------------------------------

void Dlg_AuthSettings::Event_Opening() {
    const Main& m = *checkedPtr(App());
    qvToolbox::Interface_SetButtonHeight(m_Push_OK);
    qvToolbox::Interface_SetButtonHeight(m_Push_Cancel);
    m_ED_UserID->setText(m.Prefs_UserID);
    m_ED_Password->setText(m.Prefs_Password);
    // With the whole name selected, typing replaces it.
    m_ED_UserID->setSelection(0, int(m_ED_UserID->text().size()));
    // Keys go to the user name first, as on systems whose buttons take no keyboard focus.
    m_ED_UserID->setFocus(Qt::OtherFocusReason);

    auto measure = [](QLabel* label) {
        return qvToolbox::Graph_GetTextSizeinPixels(label->text(), label->font().family(), 0, false) + 5;
    };
    // Both labels get the wider text's width, so the fields line up. Each later step uses the one
    // before: labels, fields, window, OK, Cancel. For a widest text of 100 pixels, w is 105, the
    // fields start at 20 + 105 + 5 = 130 and the window is 130 + 200 + 20 = 350 wide; 90-pixel
    // buttons then put OK at 240 and Cancel at 140.
    const int w = int(qMax(measure(m_ST_Name), measure(m_ST_Password)));
    m_ST_Name->resize(w, m_ST_Name->height());
    m_ST_Password->resize(w, m_ST_Password->height());
    m_ED_UserID->move(m_ST_Name->x() + m_ST_Name->width() + 5, m_ED_UserID->y());
    m_ED_Password->move(m_ST_Password->x() + m_ST_Password->width() + 5, m_ED_Password->y());
    setFixedSize(m_ED_UserID->x() + m_ED_UserID->width() + 20, height());
    m_Push_OK->move(width() - m_Push_OK->width() - 20, m_Push_OK->y());
    m_Push_Cancel->move(m_Push_OK->x() - m_Push_Cancel->width() - 10, m_Push_Cancel->y());
}

void Dlg_AuthSettings::Push_OK_Pressed() {
    Main& m = *checkedPtr(App());
    // Both values are stored before the signal goes out, so a directly connected listener reads
    // the new pair.
    m.Prefs_UserID = m_ED_UserID->text();
    m.Prefs_Password = m_ED_Password->text();
    // Kept for this run only, never saved: the crawl windows hear of them here.
    Q_EMIT m.settingsChanged();
    accept();
}

void Dlg_AuthSettings::Push_Cancel_Pressed() {
    // Escape reaches QDialog's reject() without passing through here, so work added to this method
    // would be missed on that path.
    reject();
}

void Dlg_AuthSettings::ED_UserID_TextChanged() {
    // If this call changes the field's text, textChanged fires again and re-enters this handler,
    // so it must leave an already stripped text alone.
    checkedPtr(App())->RemoveBOM(m_ED_UserID);
}

void Dlg_AuthSettings::ED_Password_TextChanged() {
    checkedPtr(App())->RemoveBOM(m_ED_Password);
}

void Dlg_AuthSettings::AddMenuHandlers() {
    Menu& bar = Menu::instance();
    bar.AddMenuHandler(this, QStringLiteral("EditSelectAllMenu"), [this] { return _EditSelectAllMenu_Action(); });
    bar.SetMenuBarSelectedHandler(this, [this] { Event_MenuBarSelected(); });
    // Only Select All: the other items' shortcuts must not reach past a modal window.
    if (QAction* selectAll = bar.item(QStringLiteral("EditSelectAllMenu"))) addAction(selectAll);
}

void Dlg_AuthSettings::Event_MenuBarSelected() {
    // Enabling is worked out each time the menu bar is used, because it depends on which control
    // has the focus at that moment.
    if (QAction* selectAll = Menu::instance().item(QStringLiteral("EditSelectAllMenu")))
        qvToolbox::Interface_Control_SelectAll_Enable(focusWidget(), selectAll);
}

bool Dlg_AuthSettings::_EditSelectAllMenu_Action() {
    qvToolbox::Interface_Control_SelectAll(focusWidget());
    return true;
}
