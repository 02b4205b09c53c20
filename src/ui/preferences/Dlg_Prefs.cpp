// The preferences window's frame: the shared instance, the window's design, the building of every
// control at its design place, the binding of the handlers and the ways the window ends.

#include "ui/preferences/Dlg_Prefs.h"

#include "app/Main.h"
#include "app/Menu.h"
#include "common/Failures.h"
#include "common/Texts.h"
#include "common/desktop/qvToolboxDesktop.h"
#include "ui/preferences/PrefsListDelegate.h"
#include "ui/preferences/PrefsRules.h"
#include "ui/preferences/Toolbar_Prefs.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCursor>
#include <QFileDialog>
#include <QFrame>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QStackedWidget>
#include <QStyleOptionToolButton>
#include <QStylePainter>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// A QPointer turns null by itself when the dialog is deleted, so no stale address is handed out.
// finish() clears it earlier, at the moment the window ends rather than when it is destroyed.
QPointer<Dlg_Prefs> g_prefs;

// Holds what setServices() installed. An empty function in it means that the system's own is used.
Dlg_Prefs::Services& installedServices() {
    static Dlg_Prefs::Services services;
    return services;
}

// The page panel's place in the content area; pane controls are given in content coordinates.
const QRect kTabPanel(11, 10, 435, 364);

enum FontKind { System, SmallSystem };

// The small size is set in pixels, like the design rectangles, so it does not vary with the
// application's font size.
QFont fontOf(FontKind kind) {
    QFont f = QApplication::font();
    if (kind == SmallSystem) f.setPixelSize(11);
    return f;
}

// A colour that stays the same in active, inactive and disabled windows.
void setFixedTextColour(QWidget* w, QRgb rgb) {
    // The Disabled group is not written, so a disabled label such as ST_ProxyPort keeps the
    // palette's own disabled colour. Three roles are set because labels, fields and buttons each
    // take their text colour from a different one.
    QPalette pal = w->palette();
    for (auto group : {QPalette::Active, QPalette::Inactive})
        for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
            pal.setColor(group, role, QColor(rgb));
    w->setPalette(pal);
}

// The "Select" button: a small bevel with a menu indicator, though the menu is built at each press.
class SelectButton : public QToolButton {
public:
    using QToolButton::QToolButton;

protected:
    void paintEvent(QPaintEvent*) override {
        QStylePainter p(this);
        QStyleOptionToolButton opt;
        initStyleOption(&opt);
        // No menu is attached to the button, so initStyleOption would not ask for the indicator;
        // this flag makes the style draw it.
        opt.features |= QStyleOptionToolButton::HasMenu;
        p.drawComplexControl(QStyle::CC_ToolButton, opt);
    }
};

} // namespace

// ---- Shared instance ------------------------------------------------------------------------------------

Dlg_Prefs* Dlg_Prefs::instance() {
    // An open window is returned as it stands, without reading the settings again;
    // ReloadOpenWindow() does that.
    if (g_prefs) return g_prefs;
    auto* w = new Dlg_Prefs;
    // Marked before it is built: nothing in the building may lead to a second window.
    g_prefs = w;
    try {
        w->build();
    } catch (...) {
        // Set before the delete so that the destructor does not put the map back from a half-built
        // window. With g_prefs cleared as well, the next call to instance() starts afresh.
        w->m_finished = true;
        g_prefs = nullptr;
        delete w;
        throw;
    }
    return w;
}

// Null when no window is open; unlike instance(), this does not make one.
Dlg_Prefs* Dlg_Prefs::existing() {
    return g_prefs;
}

void Dlg_Prefs::ReloadOpenWindow() {
    Dlg_Prefs* w = g_prefs;
    // finish() sets m_finished and clears g_prefs together, so a window that has ended but still
    // waits for its deletion is left alone.
    if (!w || w->m_finished) return;
    w->resetForReload();
    w->LoadSettings();
}

// The real menu, keyboard and folder dialog. The constructor falls back on these one by one
// wherever no replacement is installed.
Dlg_Prefs::Services Dlg_Prefs::SystemServices() {
    Services s;
    s.popUpMenu = [](QMenu& menu, const QPoint& at) { return menu.exec(at); };
    s.commandKeyDown = [] {
        // Asks for the state of the keys at this moment; keyboardModifiers() would give the state
        // as of the last event received. On macOS Qt reports the Command key as ControlModifier.
        return QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ControlModifier);
    };
    // Gives an empty string when the user cancels.
    s.chooseFolder = [](QWidget* parent) { return QFileDialog::getExistingDirectory(parent); };
    return s;
}

void Dlg_Prefs::setServices(const Services& services) {
    // Replaces the whole set. An open window has its own copies, so the change applies to windows
    // made later.
    installedServices() = services;
}

Dlg_Prefs::Dlg_Prefs() : QDialog(nullptr) {
    // Each function is chosen on its own, so an installed set may be partial: with chooseFolder
    // alone installed, the menu and the key state still come from the system.
    const Services system = SystemServices();
    const Services& installed = installedServices();
    m_services.popUpMenu = installed.popUpMenu ? installed.popUpMenu : system.popUpMenu;
    m_services.commandKeyDown = installed.commandKeyDown ? installed.commandKeyDown : system.commandKeyDown;
    m_services.chooseFolder = installed.chooseFolder ? installed.chooseFolder : system.chooseFolder;
}

Dlg_Prefs::~Dlg_Prefs() {
    // A window that goes away without having ended (the application shutting down) still must not
    // leave a factory map behind.
    if (!m_finished && m_backupTaken && App()) restoreMap();
}

// The order matters. _Layout() makes the content widget that the controls need as a parent, and
// the controls must exist before they are connected. Starting values set while creating controls
// reach no handler, since nothing is bound yet; changes made by the opening events do.
void Dlg_Prefs::build() {
    _Layout();
    CreateControls();
    bindEvents();
    AddMenuHandlers();
    raiseOpeningEvents();
    Event_Opening();
}

// ---- Design and controls -------------------------------------------------------------------------------

void Dlg_Prefs::_Layout() {
    setObjectName(QStringLiteral("Dlg_Prefs"));
    setWindowTitle(kStandardButtons::kPreferencesBtn());
    // A closed window deletes itself, so callers must not keep the pointer from instance() beyond
    // that.
    setAttribute(Qt::WA_DeleteOnClose, true);
    // Movable, modal for the whole application, no close button, not resizable.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowMinimizeButtonHint);
    setWindowModality(Qt::ApplicationModal);
    setSizeGripEnabled(false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The dialog takes the size its layout asks for and cannot be resized: the fixed content plus
    // the toolbar that _CreateControls3() puts above it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    m_content = new QWidget(this);
    m_content->setObjectName(QStringLiteral("Content"));
    m_content->setFixedSize(ContentWidth, ContentHeight);
    layout->addWidget(m_content);
}

// _CreateControls0() must come first, because it makes the pages that parentFor() hands out. The
// order of creation also decides the focus order between controls with equal tab indexes.
void Dlg_Prefs::CreateControls() {
    _CreateControls0();
    _CreateControls1();
    _CreateControls2();
    _CreateControls3();
}

// Null for an index outside the pages made so far, negative ones included.
QWidget* Dlg_Prefs::Pane(int index) const {
    return index >= 0 && index < m_pages.size() ? m_pages.at(index) : nullptr;
}

// A negative pane stands for the content area itself, where the three bottom buttons sit. Other
// numbers must name an existing page, 0 to 4, and pass through checkedPtr before they serve as a
// parent.
QWidget* Dlg_Prefs::parentFor(int pane) const {
    return pane < 0 ? m_content : checkedPtr(Pane(pane));
}

// Design rectangles are in content coordinates, so a control on a page has the panel's corner (11,
// 10) taken off: the map list at (22, 45) lands at (11, 35) on its page. The entry added to
// m_tabOrder is what setFocusOrder() later sorts; a control that bypasses place() is not in that
// chain.
void Dlg_Prefs::place(QWidget* w, int pane, const QRect& design, int tabIndex) {
    w->setGeometry(pane < 0 ? design : design.translated(-kTabPanel.topLeft()));
    m_tabOrder.append({w, pane, tabIndex});
}

QLabel* Dlg_Prefs::addLabel(const char* name, int pane, const QRect& design, int tabIndex, const QString& text,
                            bool bold, Qt::Alignment align) {
    auto* l = new QLabel(parentFor(pane));
    l->setObjectName(QString::fromLatin1(name));
    // Keeps markup characters in a caption or value visible as typed instead of having them
    // interpreted.
    l->setTextFormat(Qt::PlainText);
    l->setTextInteractionFlags(Qt::NoTextInteraction);
    l->setText(text);
    setFixedTextColour(l, 0x000000);
    QFont f = fontOf(System);
    f.setBold(bold);
    l->setFont(f);
    // Vertical centring is added to whatever the caller passes, so a label that needs another
    // placement must set its alignment again afterwards, as StaticText13 does.
    l->setAlignment(align | Qt::AlignVCenter);
    place(l, pane, design, tabIndex);
    return l;
}

QCheckBox* Dlg_Prefs::addCheck(const char* name, int pane, const QRect& design, int tabIndex,
                               const QString& caption, bool checked, bool enabled) {
    auto* c = new QCheckBox(caption, parentFor(pane));
    c->setObjectName(QString::fromLatin1(name));
    c->setFont(fontOf(System));
    c->setChecked(checked);
    c->setEnabled(enabled);
    place(c, pane, design, tabIndex);
    return c;
}

// Radio buttons with the same parent exclude one another, which is how the three external-link
// choices on page 0 form one group. A second set on the same page would need a group of its own.
QRadioButton* Dlg_Prefs::addRadio(const char* name, int pane, const QRect& design, int tabIndex,
                                  const QString& caption, bool checked) {
    auto* r = new QRadioButton(caption, parentFor(pane));
    r->setObjectName(QString::fromLatin1(name));
    r->setFont(fontOf(System));
    r->setChecked(checked);
    place(r, pane, design, tabIndex);
    return r;
}

QFrame* Dlg_Prefs::addSeparator(const char* name, int pane, const QRect& design, int tabIndex, bool vertical) {
    auto* s = new QFrame(parentFor(pane));
    s->setObjectName(QString::fromLatin1(name));
    s->setFrameShape(vertical ? QFrame::VLine : QFrame::HLine);
    s->setFrameShadow(QFrame::Sunken);
    place(s, pane, design, tabIndex);
    return s;
}

QComboBox* Dlg_Prefs::addPopup(const char* name, int pane, const QRect& design, int tabIndex,
                               const QStringList& rows, bool enabled) {
    auto* p = new QComboBox(parentFor(pane));
    p->setObjectName(QString::fromLatin1(name));
    p->setFont(fontOf(System));
    p->addItems(rows);
    // An empty list has no row to select, hence -1; otherwise the first row is the starting
    // choice.
    p->setCurrentIndex(rows.isEmpty() ? -1 : 0);
    p->setEnabled(enabled);
    place(p, pane, design, tabIndex);
    return p;
}

QLineEdit* Dlg_Prefs::addField(const char* name, int pane, const QRect& design, int tabIndex, bool enabled) {
    auto* e = new QLineEdit(parentFor(pane));
    e->setObjectName(QString::fromLatin1(name));
    e->setFont(fontOf(System));
    // Fixes black on white whatever the theme, for active and inactive windows. The Disabled group
    // is untouched, so a disabled field keeps the look of the style.
    QPalette pal = e->palette();
    for (auto group : {QPalette::Active, QPalette::Inactive}) {
        pal.setColor(group, QPalette::Base, QColor(QRgb(0xFFFFFF)));
        pal.setColor(group, QPalette::Text, QColor(QRgb(0x000000)));
    }
    e->setPalette(pal);
    e->setEnabled(enabled);
    place(e, pane, design, tabIndex);
    return e;
}

// Buttons in a QDialog are auto-default unless told otherwise, and a focused one would then take
// Return away from OK. _CreateControls3() turns both flags on again for Push_Ok.
QPushButton* Dlg_Prefs::addButton(const char* name, int pane, const QRect& design, int tabIndex,
                                  const QString& caption, bool enabled) {
    auto* b = new QPushButton(caption, parentFor(pane));
    b->setObjectName(QString::fromLatin1(name));
    b->setFont(fontOf(System));
    // Only OK takes Return.
    b->setAutoDefault(false);
    b->setDefault(false);
    b->setEnabled(enabled);
    place(b, pane, design, tabIndex);
    return b;
}

void Dlg_Prefs::_CreateControls0() {
    m_TabPanel1 = new QStackedWidget(m_content);
    m_TabPanel1->setObjectName(QStringLiteral("TabPanel1"));
    m_TabPanel1->setGeometry(kTabPanel);
    // The page index is the pane number used in all the add calls, and it matches the order of the
    // names in Toolbar_Prefs1_Pressed(). The stacked widget takes ownership of each page.
    for (int i = 0; i < 5; ++i) {
        auto* page = new QWidget;
        page->setObjectName(QStringLiteral("Pane%1").arg(i));
        m_TabPanel1->addWidget(page);
        m_pages.append(page);
    }
    m_TabPanel1->setCurrentIndex(0);

    m_LB_Map = new QTreeWidget(parentFor(1));
    m_LB_Map->setObjectName(QStringLiteral("LB_Map"));
    m_LB_Map->setFont(fontOf(SmallSystem));
    m_LB_Map->setColumnCount(16);
    // Blank labels for all 16 columns; without them the tree would show column numbers in its
    // header.
    m_LB_Map->setHeaderLabels(QStringList(16, QString()));
    m_LB_Map->setSelectionMode(QAbstractItemView::SingleSelection);
    m_LB_Map->setDragEnabled(false);
    m_LB_Map->setAlternatingRowColors(true);
    m_LB_Map->setUniformRowHeights(true);
    m_LB_Map->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_LB_Map->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_LB_Map->header()->setStretchLastSection(false);
    m_LB_Map->header()->setSectionsMovable(false);
    m_LB_Map->header()->setSectionResizeMode(QHeaderView::Interactive);
    m_LB_Map->setColumnWidth(0, 120);
    m_LB_Map->setColumnWidth(1, 300);
    // Columns 0 and 1 are the visible ones. The other fourteen are hidden but still exist and can
    // hold data for a row.
    for (int c = 2; c < 16; ++c)
        m_LB_Map->setColumnHidden(c, true);
    // setItemDelegate() does not take ownership, so the list is also given as the delegate's
    // parent, which deletes it along with the list.
    m_LB_Map->setItemDelegate(new PrefsListDelegate(PrefsListDelegate::Map, m_LB_Map));
    PrefsListDelegate::applyPalette(m_LB_Map);
    place(m_LB_Map, 1, {22, 45, 418, 322}, 1);

    m_Slider_Depth = new QSlider(Qt::Horizontal, parentFor(0));
    m_Slider_Depth->setObjectName(QStringLiteral("Slider_Depth"));
    m_Slider_Depth->setRange(0, 30);
    m_Slider_Depth->setSingleStep(1);
    m_Slider_Depth->setPageStep(5);
    m_Slider_Depth->setTickPosition(QSlider::NoTicks);
    m_Slider_Depth->setTracking(true);
    m_Slider_Depth->setValue(0);
    // Starts disabled because the Infinite box created next starts checked; the value label shows
    // ∞ to match. The three starting states have to agree, as no handler is connected yet to bring
    // them into line.
    m_Slider_Depth->setEnabled(false);
    place(m_Slider_Depth, 0, {111, 52, 299, 20}, 2);
    m_CK_DephLevel = addCheck("CK_DephLevel", 0, {36, 47, 65, 20}, 3, Multilingua::kInfinite(), true, true);
    m_ST_DephValue = addLabel("ST_DephValue", 0, {416, 46, 24, 20}, 4, QString(), false, Qt::AlignHCenter);
    QFont big = fontOf(System);
    big.setPointSize(12);
    // Replaces the font that addLabel() has already set, so it must come after that call.
    m_ST_DephValue->setFont(big);
    m_ST_DephValue->setText(QStringLiteral("∞"));
    m_Radio_NoExternal =
        addRadio("Radio_NoExternal", 0, {36, 138, 404, 20}, 6, Multilingua::kDoNotAllow(), true);
    m_Radio_ExternalNoProcess =
        addRadio("Radio_ExternalNoProcess", 0, {36, 159, 404, 20}, 7, Multilingua::kAllowNoProcess(), false);
    m_Radio_ExternalProcess =
        addRadio("Radio_ExternalProcess", 0, {36, 180, 404, 20}, 8, Multilingua::kAllowProcess(), false);
    m_CK_Relink =
        addCheck("CK_Relink", 0, {36, 247, 404, 20}, 9, Multilingua::kRelinkdocumentsOffLine(), false, true);

    m_Slider_Bandwidth = new QSlider(Qt::Horizontal, parentFor(4));
    m_Slider_Bandwidth->setObjectName(QStringLiteral("Slider_Bandwidth"));
    m_Slider_Bandwidth->setRange(0, 100);
    m_Slider_Bandwidth->setSingleStep(10);
    m_Slider_Bandwidth->setPageStep(10);
    m_Slider_Bandwidth->setTickPosition(QSlider::NoTicks);
    // The value is reported when the thumb is let go, not while it is dragged.
    m_Slider_Bandwidth->setTracking(false);
    m_Slider_Bandwidth->setValue(100);
    place(m_Slider_Bandwidth, 4, {33, 49, 404, 16}, 10);
    // Rows are matched by position with scaleLabels below: row i is stored through pointer i. A
    // label added here needs its member at the same place there.
    const struct {
        const char* name;
        QRect rect;
        int tab;
        const char* text;
        Qt::Alignment align;
    } scale[] = {
        {"StaticText4", {356, 75, 47, 18}, 11, "100%", Qt::AlignRight},
        {"StaticText5", {35, 75, 44, 18}, 12, "10%", Qt::AlignLeft},
        {"StaticText6", {170, 75, 100, 18}, 13, "50%", Qt::AlignHCenter},
        {"StaticText8", {84, 75, 100, 18}, 15, "25%", Qt::AlignHCenter},
        {"StaticText9", {255, 75, 100, 18}, 16, "75%", Qt::AlignHCenter},
    };
    QLabel** scaleLabels[] = {&m_StaticText4, &m_StaticText5, &m_StaticText6, &m_StaticText8, &m_StaticText9};
    for (size_t i = 0; i < std::size(scale); ++i) {
        QLabel* l = addLabel(scale[i].name, 4, scale[i].rect, scale[i].tab, QString::fromLatin1(scale[i].text),
                             false, scale[i].align);
        // addLabel() sets the normal system font; the scale uses the small one.
        l->setFont(fontOf(SmallSystem));
        *scaleLabels[i] = l;
    }
    // The x positions of the marks in content coordinates; place() shifts them, so the first, at
    // 42, stands at 31 on its page.
    const int ticks[] = {42, 128, 215, 301, 385};
    QFrame** tickFrames[] = {&m_Separator1, &m_Separator2, &m_Separator3, &m_Separator4, &m_Separator5};
    // Step 0 makes Separator1 with tab index 17 and step 4 makes Separator5 with 21. The temporary
    // byte array behind the name lives until the end of the statement, which is enough because
    // addSeparator() copies the name into a QString.
    for (int i = 0; i < 5; ++i)
        *tickFrames[i] = addSeparator(QStringLiteral("Separator%1").arg(i + 1).toLatin1().constData(), 4,
                                      {ticks[i], 70, 2, 6}, 17 + i, true);

    m_PB_DownloadFolder =
        addButton("PB_DownloadFolder", 2, {321, 341, 119, 20}, 22, kStandardButtons::kSelectAsBtn(), true);
    m_ED_DownloadFolderPath = addField("ED_DownloadFolderPath", 2, {28, 341, 287, 22}, 23, true);
    // The path cannot be typed, though the program can still set it and its text can be selected.
    m_ED_DownloadFolderPath->setReadOnly(true);
    {
        // Starts from the palette that addField() made and replaces its black text with grey; the
        // white background stays.
        QPalette pal = m_ED_DownloadFolderPath->palette();
        for (auto group : {QPalette::Active, QPalette::Inactive})
            pal.setColor(group, QPalette::Text, QColor(QRgb(0x7F7F7F)));
        m_ED_DownloadFolderPath->setPalette(pal);
    }
    m_CK_DeeperOnly =
        addCheck("CK_DeeperOnly", 0, {36, 75, 404, 20}, 25, Multilingua::kGoDeeperOnly(), false, true);
    m_StaticText11 = addLabel("StaticText11", 4, {23, 137, 179, 20}, 27,
                              Multilingua::kSimultaneousConnectionsTitle(), false, Qt::AlignRight);
    QStringList counts;
    // The row index is one less than the number shown: row 0 reads 1 and row 14 reads 15.
    for (int i = 1; i <= 15; ++i)
        counts << QString::number(i);
    m_Popup_Connections = addPopup("Popup_Connections", 4, {209, 137, 60, 20}, 28, counts, true);

    m_BevelButton1 = new SelectButton(parentFor(1));
    m_BevelButton1->setObjectName(QStringLiteral("BevelButton1"));
    m_BevelButton1->setText(kStandardButtons::kSelectBtn());
    setFixedTextColour(m_BevelButton1, 0x000000);
    m_BevelButton1->setFont(fontOf(System));
    m_BevelButton1->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_BevelButton1->setPopupMode(QToolButton::InstantPopup);
    // A press leaves the focus where it was, and setFocusOrder() passes over the button for the
    // same reason.
    m_BevelButton1->setFocusPolicy(Qt::NoFocus);
    place(m_BevelButton1, 1, {22, 14, 108, 22}, 30);
    m_StaticText13 =
        addLabel("StaticText13", 1, {137, 13, 303, 30}, 31, kHelp::kHelpFileMap(), false, Qt::AlignLeft);
    // addLabel() centres vertically; this help text wraps within its 30-pixel height and has to
    // start at the top.
    m_StaticText13->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_StaticText13->setWordWrap(true);
    m_StaticText13->setFont(fontOf(SmallSystem));
    setFixedTextColour(m_StaticText13, 0x3F3F3F);
    m_StaticText14 =
        addLabel("StaticText14", 4, {37, 311, 76, 20}, 32, QStringLiteral("User Agent:"), false, Qt::AlignLeft);
    m_StaticText15 =
        addLabel("StaticText15", 4, {308, 137, 60, 20}, 33, QStringLiteral("Timeout:"), false, Qt::AlignRight);
    // The steps are uneven, 5 apart up to 30 and then 45 and 60, so a timeout cannot be worked out
    // from the row index; it has to come from the row's text or a matching table.
    m_PopupTimeOut = addPopup("PopupTimeOut", 4, {372, 137, 65, 20}, 34,
                              {QStringLiteral("10"), QStringLiteral("15"), QStringLiteral("20"), QStringLiteral("25"),
                               QStringLiteral("30"), QStringLiteral("45"), QStringLiteral("60")},
                              true);
}

void Dlg_Prefs::_CreateControls1() {
    // The box starts unchecked, so the address, port, name and password fields and their labels
    // are all created disabled.
    m_CK_UseProxy = addCheck("CK_UseProxy", 4, {33, 206, 58, 20}, 36, QStringLiteral("Proxy:"), false, true);
    m_ED_ProxyUrl = addField("ED_ProxyUrl", 4, {93, 206, 224, 22}, 37, false);
    m_ST_ProxyPort =
        addLabel("ST_ProxyPort", 4, {323, 206, 45, 20}, 38, Multilingua::kPortTitle(), false, Qt::AlignRight);
    // addLabel() has no parameter for the enabled state, so it is set here; the name and password
    // labels below do the same.
    m_ST_ProxyPort->setEnabled(false);
    m_ED_ProxyPort = addField("ED_ProxyPort", 4, {371, 206, 66, 21}, 39, false);

    // Both size conditions share this list, so a row index means the same comparison in either
    // popup. The order of the rows is therefore part of what an index stands for, and the same
    // goes for the units.
    const QStringList comparisons = {kisnotequalto::kislessthan(),        kisnotequalto::kislessorequalto(),
                                     kisnotequalto::kisgreaterthan(),     kisnotequalto::kisgreaterorequalto(),
                                     kisnotequalto::kisequalto(),         kisnotequalto::kisnotequalto()};
    const QStringList units = {GenericStrings::kBytes(), GenericStrings::kKBytes(), GenericStrings::kMBytes()};
    m_CK_Size1 = addCheck("CK_Size1", 2, {28, 46, 80, 20}, 40, Multilingua::kIfSize(), false, true);
    m_Popup_Size1 = addPopup("Popup_Size1", 2, {109, 46, 205, 22}, 41, comparisons, false);
    m_ED_Size1 = addField("ED_Size1", 2, {318, 46, 35, 22}, 42, false);
    m_Popup_SizeUnit1 = addPopup("Popup_SizeUnit1", 2, {357, 46, 83, 22}, 43, units, false);
    // The second condition starts disabled as a whole, its box included, while the first one can
    // be ticked at once.
    m_CK_Size2 = addCheck("CK_Size2", 2, {57, 76, 49, 20}, 44, Multilingua::kBut(), false, false);
    m_Popup_Size2 = addPopup("Popup_Size2", 2, {109, 76, 205, 22}, 45, comparisons, false);
    m_ED_Size2 = addField("ED_Size2", 2, {318, 76, 35, 22}, 46, false);
    m_Popup_SizeUnit2 = addPopup("Popup_SizeUnit2", 2, {357, 76, 83, 22}, 47, units, false);
    // The rows are told apart by position, from 0 for overwriting to 3 for skipping; the first is
    // the starting choice.
    m_Popup_FileHandling = addPopup("Popup_FileHandling", 2, {173, 165, 247, 20}, 48,
                                    {Multilingua::kAlwaysOverwrite(), Multilingua::kOverwriteIfNewer(),
                                     Multilingua::kRetrieveAndRename(), Multilingua::kJustSkipIt()},
                                    true);
    m_StaticText18 = addLabel("StaticText18", 2, {34, 165, 134, 20}, 49, Multilingua::kFileAlreadyExists(), false,
                              Qt::AlignLeft);
    m_CK_RebuildHierarchy = addCheck("CK_RebuildHierarchy", 2, {29, 139, 411, 20}, 50,
                                     Multilingua::kRebuildDirectoryStructure(), true, true);
    m_CK_LogAllContents =
        addCheck("CK_LogAllContents", 2, {230, 254, 211, 20}, 51, Multilingua::kLog_AllContents(), false, true);
    m_CK_LogURLs = addCheck("CK_LogURLs", 2, {28, 254, 190, 20}, 52, Multilingua::kLog_HTMLPagesURLs(), false, true);
    m_CK_LogCookies =
        addCheck("CK_LogCookies", 2, {28, 276, 190, 20}, 53, Multilingua::kLog_IncomingCookies(), false, true);
    m_CK_LogTransactions =
        addCheck("CK_LogTransactions", 2, {28, 232, 190, 20}, 54, Multilingua::kLog_HTTPTransactions(), true, true);
    m_CK_LogEmails =
        addCheck("CK_LogEmails", 2, {230, 232, 211, 20}, 55, Multilingua::kLog_EmailAddresses(), false, true);

    m_ST_ProxyUserID =
        addLabel("ST_ProxyUserID", 4, {22, 237, 71, 20}, 56, Multilingua::kNameTitle(), false, Qt::AlignRight);
    m_ST_ProxyUserID->setEnabled(false);
    m_ED_ProxyUserID = addField("ED_ProxyUserID", 4, {93, 237, 143, 22}, 57, false);
    m_ST_ProxyPassword = addLabel("ST_ProxyPassword", 4, {240, 237, 85, 20}, 58, GenericStrings::kPasswordLabel(),
                                  false, Qt::AlignRight);
    m_ST_ProxyPassword->setEnabled(false);
    m_ED_ProxyPassword = addField("ED_ProxyPassword", 4, {328, 237, 109, 21}, 59, false);
    // Masked; a masked field also refuses copy and drag of its text.
    m_ED_ProxyPassword->setEchoMode(QLineEdit::Password);

    m_LB_SkipList = new QTreeWidget(parentFor(3));
    m_LB_SkipList->setObjectName(QStringLiteral("LB_SkipList"));
    m_LB_SkipList->setFont(fontOf(SmallSystem));
    m_LB_SkipList->setColumnCount(16);
    m_LB_SkipList->setHeaderLabels(QStringList(16, QString()));
    // With the two settings here the rows form a flat list, without branch marks and without
    // folding.
    m_LB_SkipList->setRootIsDecorated(false);
    m_LB_SkipList->setItemsExpandable(false);
    m_LB_SkipList->setSelectionMode(QAbstractItemView::SingleSelection);
    m_LB_SkipList->setDragEnabled(false);
    m_LB_SkipList->setAlternatingRowColors(true);
    m_LB_SkipList->setUniformRowHeights(true);
    m_LB_SkipList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_LB_SkipList->header()->setSectionsMovable(false);
    m_LB_SkipList->header()->setStretchLastSection(false);
    m_LB_SkipList->header()->setSectionResizeMode(QHeaderView::Fixed);
    // The call above sets every section to Fixed, so this exception must follow it. Column 1 then
    // takes the width that column 0, at 130, leaves over.
    m_LB_SkipList->header()->setSectionResizeMode(1, QHeaderView::Stretch);
    m_LB_SkipList->setColumnWidth(0, 130);
    for (int c = 2; c < 16; ++c)
        m_LB_SkipList->setColumnHidden(c, true);
    m_LB_SkipList->setItemDelegate(new PrefsListDelegate(PrefsListDelegate::Skip, m_LB_SkipList));
    PrefsListDelegate::applyPalette(m_LB_SkipList);
    place(m_LB_SkipList, 3, {22, 20, 418, 279}, 60);
    m_ED_SkipURL = addField("ED_SkipURL", 3, {191, 309, 249, 22}, 61, true);
    m_StaticText17 = addLabel("StaticText17", 3, {25, 311, 26, 16}, 62, QStringLiteral("URL"), false, Qt::AlignLeft);
    m_Popup_SkipCondition =
        addPopup("Popup_SkipCondition", 3, {55, 309, 130, 22}, 63, PrefsRules::conditionTexts(), true);
    // Add, Replace and Delete start disabled, which fits an empty address field and a list without
    // a selected row.
    m_Push_SkipAdd = addButton("Push_SkipAdd", 3, {355, 341, 85, 20}, 65, kStandardButtons::kAddBtn(), false);
    m_Push_SkipAdd->setFont(fontOf(SmallSystem));
    m_Push_SkipEdit = addButton("Push_SkipEdit", 3, {258, 341, 85, 20}, 66, kStandardButtons::kReplaceBtn(), false);
    m_Push_SkipEdit->setFont(fontOf(SmallSystem));
}

void Dlg_Prefs::_CreateControls2() {
    m_Push_SkipRemove =
        addButton("Push_SkipRemove", 3, {166, 341, 85, 20}, 67, kStandardButtons::kDeleteBtn(), false);
    m_Push_SkipRemove->setFont(fontOf(SmallSystem));
    m_CK_LogDebugInfo =
        addCheck("CK_LogDebugInfo", 2, {230, 276, 211, 20}, 68, QStringLiteral("Debug Log"), false, true);

    // The section headings differ in little but name, place and text; this supplies the bold face
    // and left alignment they share, and the next one makes the horizontal rule under each.
    const auto title = [this](const char* name, int pane, const QRect& r, int tab, const QString& text) {
        return addLabel(name, pane, r, tab, text, true, Qt::AlignLeft);
    };
    const auto line = [this](const char* name, int pane, const QRect& r, int tab) {
        return addSeparator(name, pane, r, tab, false);
    };
    m_StaticText20 = title("StaticText20", 0, {22, 16, 418, 20}, 71, Multilingua::kDepthLevel());
    m_Separator6 = line("Separator6", 0, {22, 37, 418, 4}, 72);
    m_StaticText21 = title("StaticText21", 0, {22, 106, 418, 20}, 73, Multilingua::kExternalLinks());
    m_Separator7 = line("Separator7", 0, {22, 127, 418, 4}, 74);
    m_Separator8 = line("Separator8", 0, {22, 235, 418, 4}, 76);
    m_StaticText23 = title("StaticText23", 2, {22, 14, 388, 20}, 77, Multilingua::kOnlydownloadfiles());
    m_Separator9 = line("Separator9", 2, {22, 36, 419, 4}, 78);
    m_StaticText24 = title("StaticText24", 2, {22, 107, 388, 20}, 79, Multilingua::kFileHandling());
    m_Separator10 = line("Separator10", 2, {22, 125, 419, 4}, 80);
    m_StaticText25 = title("StaticText25", 2, {22, 197, 388, 20}, 81, Multilingua::kLogFiles());
    m_Separator11 = line("Separator11", 2, {22, 219, 419, 4}, 82);
    m_StaticText26 = title("StaticText26", 2, {22, 306, 388, 20}, 83, Multilingua::kDownloadFolder());
    m_Separator12 = line("Separator12", 2, {22, 327, 419, 4}, 84);
    m_StaticText27 = title("StaticText27", 4, {22, 14, 388, 20}, 85, Multilingua::kBandwidth());
    m_Separator13 = line("Separator13", 4, {22, 35, 415, 4}, 86);
    m_StaticText28 = title("StaticText28", 4, {23, 102, 388, 20}, 87, Multilingua::kConnection());
    m_Separator14 = line("Separator14", 4, {23, 122, 414, 4}, 88);
    m_StaticText29 = title("StaticText29", 4, {23, 170, 388, 20}, 89, QStringLiteral("Proxy"));
    m_Separator15 = line("Separator15", 4, {23, 190, 414, 4}, 90);
    m_StaticText30 = title("StaticText30", 4, {23, 271, 388, 20}, 91, Multilingua::kProtocol());
    m_Separator16 = line("Separator16", 4, {23, 292, 414, 4}, 92);
    // Created after the page 4 headings but with tab index 75; setFocusOrder() sorts by index
    // within a pane, so the late creation does not matter.
    m_StaticText22 = title("StaticText22", 0, {22, 213, 388, 20}, 75, Multilingua::kRelinkdocuments());
    // The three update controls share tab index 1, the lowest on page 0. The heading and the rule
    // take no focus, so the focus on that page starts at the update box, ahead of the depth slider
    // with index 2.
    m_StaticText31 = title("StaticText31", 0, {22, 279, 388, 20}, 1, kCheckForUpdates::kSoftwareUpdate());
    m_Separator17 = line("Separator17", 0, {22, 300, 418, 4}, 1);
    m_CK_CheckUpdatesAtLaunch = addCheck("CK_CheckUpdatesAtLaunch", 0, {36, 312, 379, 20}, 1,
                                         kCheckForUpdates::kCheckforUpdatesatLaunch(), false, true);

    m_ED_UserAgent = new QComboBox(parentFor(4));
    m_ED_UserAgent->setObjectName(QStringLiteral("ED_UserAgent"));
    m_ED_UserAgent->setFont(fontOf(System));
    m_ED_UserAgent->setEditable(true);
    // Typed text is neither completed from the rows nor added to them.
    m_ED_UserAgent->setInsertPolicy(QComboBox::NoInsert);
    // An editable combo box gets a completer by default, which would finish a typed user agent
    // from the listed rows.
    m_ED_UserAgent->setCompleter(nullptr);
    // No row is chosen and the text is empty, so the control starts without any user agent.
    m_ED_UserAgent->setCurrentIndex(-1);
    m_ED_UserAgent->setEditText(QString());
    place(m_ED_UserAgent, 4, {116, 310, 321, 22}, 69);

    // The bottom buttons are on no page, hence pane -1. Their tab indexes 1, 2 and 3 give the
    // order Cancel, OK, factory settings, which differs from their order on screen.
    m_Push_Cancel = addButton("Push_Cancel", -1, {251, 386, 90, 20}, 1, kStandardButtons::kCancelBtn(), true);
}

void Dlg_Prefs::_CreateControls3() {
    m_Push_Ok = addButton("Push_Ok", -1, {350, 386, 90, 20}, 2, kStandardButtons::kOkBtn(), true);
    // Undoes what addButton() switched off, which makes this the button that Return presses.
    m_Push_Ok->setAutoDefault(true);
    m_Push_Ok->setDefault(true);
    m_Push_FactorSettings =
        addButton("Push_FactorSettings", -1, {22, 386, 145, 20}, 3, kStandardButtons::kFactorySettingsBtn(), true);

    m_Toolbar_Prefs1 = new Toolbar_Prefs(this);
    // The toolbar is created last but goes in at position 0, above the content widget that
    // _Layout() already added.
    if (auto* box = qobject_cast<QVBoxLayout*>(layout())) box->insertWidget(0, m_Toolbar_Prefs1);

    m_ToolbarSeparator = new QFrame(m_content);
    m_ToolbarSeparator->setObjectName(QStringLiteral("ToolbarSeparator"));
    m_ToolbarSeparator->setFrameShape(QFrame::VLine);
    // Its bottom edge lies above the content area, at y -35 + 21 = -14, and it is hidden as well.
    // It is not passed to place(), so it has no entry in the focus order.
    m_ToolbarSeparator->setGeometry(880, -35, 40, 21);
    m_ToolbarSeparator->hide();
}

void Dlg_Prefs::bindEvents() {
    // itemChanged is also raised when code changes an item, so m_fillingMap mutes this handler and
    // the next one while the program itself fills the list. Code that fills the map must set the
    // flag first and clear it afterwards.
    connect(m_LB_Map, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int column) {
        if (!m_fillingMap) LB_Map_CellAction(item, column);
    });
    connect(m_LB_Map, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) {
        if (!m_fillingMap) LB_Map_RowExpanded(item);
    });
    connect(m_Slider_Depth, &QSlider::valueChanged, this, [this] { Slider_Depth_ValueChanged(); });
    connect(m_CK_DephLevel, &QCheckBox::toggled, this, [this] { CK_DephLevel_ValueChanged(); });
    // With tracking off, a drag gives one call at its end, when the thumb is let go.
    connect(m_Slider_Bandwidth, &QSlider::valueChanged, this, [this] { Slider_Bandwidth_ValueChanged(); });
    connect(m_PB_DownloadFolder, &QPushButton::clicked, this, [this] { PB_DownloadFolder_Pressed(); });
    // The menu opens on the press, not on the release, so presses are caught in eventFilter().
    m_BevelButton1->installEventFilter(this);
    // The filter swallows mouse presses, so this serves clicks that arrive in another way, such as
    // a call to click().
    connect(m_BevelButton1, &QToolButton::clicked, this, [this] { BevelButton1_Pressed(); });
    connect(m_CK_UseProxy, &QCheckBox::toggled, this, [this] { CK_UseProxy_ValueChanged(); });
    connect(m_ED_ProxyUrl, &QLineEdit::textChanged, this, [this] { ED_ProxyUrl_TextChanged(); });
    connect(m_CK_Size1, &QCheckBox::toggled, this, [this] { CK_Size1_ValueChanged(); });
    connect(m_CK_Size2, &QCheckBox::toggled, this, [this] { CK_Size2_ValueChanged(); });
    connect(m_CK_RebuildHierarchy, &QCheckBox::toggled, this, [this] { CK_RebuildHierarchy_ValueChanged(); });
    connect(m_LB_SkipList, &QTreeWidget::itemSelectionChanged, this, [this] { LB_SkipList_SelectionChanged(); });
    connect(m_ED_SkipURL, &QLineEdit::textChanged, this, [this] { ED_SkipURL_TextChanged(); });
    connect(m_Push_SkipAdd, &QPushButton::clicked, this, [this] { Push_SkipAdd_Pressed(); });
    connect(m_Push_SkipEdit, &QPushButton::clicked, this, [this] { Push_SkipEdit_Pressed(); });
    connect(m_Push_SkipRemove, &QPushButton::clicked, this, [this] { Push_SkipRemove_Pressed(); });
    // currentIndexChanged covers changes of row, those made by code included; activated covers the
    // user picking the row that is already current. When the user picks a different row both are
    // raised, so the handler must bear being run twice.
    connect(m_ED_UserAgent, &QComboBox::currentIndexChanged, this, [this] { ED_UserAgent_SelectionChanged(); });
    connect(m_ED_UserAgent, &QComboBox::activated, this, [this] { ED_UserAgent_SelectionChanged(); });
    m_ED_UserAgent->installEventFilter(this);
    // The text part of an editable combo box is a widget of its own and gets its own mouse events,
    // so the filter is needed on both.
    if (m_ED_UserAgent->lineEdit()) m_ED_UserAgent->lineEdit()->installEventFilter(this);
    connect(m_Push_Cancel, &QPushButton::clicked, this, [this] { Push_Cancel_Pressed(); });
    connect(m_Push_Ok, &QPushButton::clicked, this, [this] { Push_Ok_Pressed(); });
    connect(m_Push_FactorSettings, &QPushButton::clicked, this, [this] { Push_FactorSettings_Pressed(); });
    connect(m_Toolbar_Prefs1, &Toolbar_Prefs::Pressed, this, [this](QAction* item) { Toolbar_Prefs1_Pressed(item); });

    // TAB, CR and LF never enter a stored text: the settings file cannot hold them, and the user agent
    // and the proxy become request headers.
    for (QLineEdit* field : {m_ED_ProxyPort, m_ED_ProxyUserID, m_ED_ProxyPassword, m_ED_DownloadFolderPath}) {
        // setText() raises textChanged again, and that second round ends here because the cleaned
        // text no longer differs. The comparison also spares ordinary typing: setText() moves the
        // cursor to the end and drops the undo history. ED_ProxyUrl and ED_SkipURL are not in this
        // list; their text goes to handlers of their own.
        connect(field, &QLineEdit::textChanged, this, [field](const QString& text) {
            const QString clean = PrefsRules::withoutControlBreaks(text);
            if (clean != text) field->setText(clean);
        });
    }
    // The same rule for the combo box, which has its own signal and setter for the edited text. It
    // also covers text that comes from choosing a row.
    connect(m_ED_UserAgent, &QComboBox::editTextChanged, this, [this](const QString& text) {
        const QString clean = PrefsRules::withoutControlBreaks(text);
        if (clean != text) m_ED_UserAgent->setEditText(clean);
    });
}

// Runs after bindEvents(), so a value changed in here already reaches the connected handlers.
void Dlg_Prefs::raiseOpeningEvents() {
    LB_Map_Opening();
    CK_DephLevel_Opening();
    ST_DephValue_Opening();
    StaticText11_Opening();
    BevelButton1_Opening();
    StaticText13_Opening();
    CK_UseProxy_Opening();
    CK_Size1_Opening();
    CK_Size2_Opening();
    StaticText18_Opening();
    LB_SkipList_Opening();
    ED_UserAgent_Opening();
    Push_FactorSettings_Opening();
    Toolbar_Prefs1_Opening();
    // Comes after the opening handlers so that captions they set are taken into account.
    fitCaptions();
    setFocusOrder();
}

void Dlg_Prefs::setFocusOrder() {
    // Focus runs by tab index within each pane (creation order among equals), then the buttons.
    QList<TabEntry> entries = m_tabOrder;
    std::stable_sort(entries.begin(), entries.end(), [](const TabEntry& a, const TabEntry& b) {
        // The bottom buttons have pane -1 and are counted as 5, after the pages 0 to 4: OK, with
        // pane -1 and index 2, follows the user agent box with pane 4 and index 69.
        const int pa = a.pane < 0 ? 5 : a.pane;
        const int pb = b.pane < 0 ? 5 : b.pane;
        return pa != pb ? pa < pb : a.tabIndex < b.tabIndex;
    });
    QWidget* previous = nullptr;
    for (const TabEntry& e : entries) {
        // previous is left as it is here, so the chain joins the focusable controls on either side
        // of a label or rule.
        if (e.widget->focusPolicy() == Qt::NoFocus) continue;
        if (previous) setTabOrder(previous, e.widget);
        previous = e.widget;
    }
}

// ---- Menus ------------------------------------------------------------------------------------------------

void Dlg_Prefs::AddMenuHandlers() {
    Menu& bar = Menu::instance();
    // The focused control is looked up when the command runs, not now, so Select All works on
    // whatever has the focus at that time.
    bar.AddMenuHandler(this, QStringLiteral("EditSelectAllMenu"), [this] { return _EditSelectAllMenu_Action(); });
    bar.SetMenuBarSelectedHandler(this, [this] { Event_MenuBarSelected(); });
}

void Dlg_Prefs::Event_MenuBarSelected() {
    // Runs when the menu bar is selected, so the state of Select All is worked out for the control
    // that has the focus just then.
    qvToolbox::Interface_Control_SelectAll_Enable(focusWidget());
}

bool Dlg_Prefs::_EditSelectAllMenu_Action() {
    qvToolbox::Interface_Control_SelectAll(focusWidget());
    // Answers true whether or not the focused control had anything to select.
    return true;
}

// ---- Events -------------------------------------------------------------------------------------------------

bool Dlg_Prefs::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonPress) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (watched == m_BevelButton1) {
            // The position is relative to the button, which is what the handler receives.
            const QPoint at = mouse->position().toPoint();
            BevelButton1_MouseDown(at.x(), at.y());
            // The menu has taken the click: the button must not wait for a release it never gets.
            m_BevelButton1->setDown(false);
            // The press ends here, whichever mouse button it was: QToolButton does not see it and
            // raises no click, so BevelButton1_Pressed() does not run on top of the menu.
            return true;
        }
        // The handler's answer decides what follows: true stops the press, false lets the combo
        // box or its text field handle it as usual.
        if (watched == m_ED_UserAgent || (m_ED_UserAgent && watched == m_ED_UserAgent->lineEdit()))
            return ED_UserAgent_MouseDown();
    }
    return QDialog::eventFilter(watched, event);
}

// QDialog calls this for the Escape key, so Escape takes the same way out as the Cancel button.
// The base version is not called, which leaves closing the window to that handler.
void Dlg_Prefs::reject() {
    Push_Cancel_Pressed();
}

void Dlg_Prefs::closeEvent(QCloseEvent* event) {
    // A window that has already called finish() passes straight through, so what OK has settled is
    // not overwritten by the old map.
    if (!m_finished) {
        // Not through OK: the map goes back as Cancel leaves it.
        restoreMap();
        finish();
    }
    // Accepting lets the close go ahead, and WA_DeleteOnClose then deletes the window.
    event->accept();
}

// Marks the end of the window before its deletion. The flag keeps closeEvent() and the destructor
// from putting the map back again, and the cleared pointer lets instance() make a new window while
// this one still waits to be deleted.
void Dlg_Prefs::finish() {
    m_finished = true;
    // Compared first, so that a window ending late does not clear the pointer to a newer one.
    if (g_prefs == this) g_prefs = nullptr;
}

void Dlg_Prefs::Toolbar_Prefs1_Pressed(QAction* item) {
    if (!item) return;
    // The position of a name is the page it shows: SkipButton, at 3, brings up page 3 with the
    // skip list. A name that is not listed leaves the current page in place, so a new page needs
    // its button's name here and a higher loop limit.
    static const char* const names[] = {"GeneralButton", "FilesButton", "DownloadButton", "SkipButton",
                                        "NetworkButton"};
    for (int i = 0; i < 5; ++i) {
        if (item->objectName() == QLatin1String(names[i])) {
            m_TabPanel1->setCurrentIndex(i);
            return;
        }
    }
}
