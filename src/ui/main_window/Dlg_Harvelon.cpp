/*
 * Builds the main window and shows what the crawl asks it to show. User input leaves through the
 * connections made while the controls are created; what the crawl reports comes back through the
 * setters in the second half, by way of the FramePacedView wrapped around this window. Height
 * changes share m_chrome, the part of the window's height that is not content: applyLayout
 * measures it, and setQtMinimum and SetContentHeight add it to a content height to get a window
 * height.
 */
#include "ui/main_window/Dlg_Harvelon.h"

#include "app/CrawlServices.h"
#include "app/Main.h"
#include "app/Menu.h"
#include "common/Failures.h"
#include "common/Texts.h"
#include "common/desktop/qvNotifierModule.h"
#include "crawler/controller/FramePacedView.h"
#include "crawler/worker/PictureNames.h"
#include "settings/FileTypeNames.h"
#include "ui/main_window/AddressBox.h"
#include "ui/main_window/AnchorLayout.h"
#include "ui/main_window/InputSource.h"
#include "ui/main_window/PictureCanvas.h"
#include "ui/main_window/QueueListProxy.h"
#include "ui/main_window/QueueView.h"
#include "ui/main_window/Toolbar_Main.h"
#include "ui/main_window/WindowPictures.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGuiApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

namespace {

// Plain ints, so that L | T | R stays an int and fits the int parameters of addLabel and place;
// place turns it into Anchors in one spot.
constexpr int L = AnchorLayout::Left;
constexpr int T = AnchorLayout::Top;
constexpr int R = AnchorLayout::Right;
constexpr int B = AnchorLayout::Bottom;

enum FontKind { Geneva10, SmallSystem, System };

// Pixel sizes keep the small texts inside label rectangles only 12 or 16 pixels high, whatever a
// point measures on the screen. System, like an unknown kind, leaves the application's font as it
// is.
QFont fontOf(int kind) {
    QFont f = QApplication::font();
    switch (kind) {
    case Geneva10:
        f = QFont(QStringLiteral("Geneva"));
        f.setStyleHint(QFont::SansSerif);
        f.setPixelSize(10);
        break;
    case SmallSystem:
        f.setPixelSize(11);
        break;
    default:
        break;
    }
    return f;
}

// A colour that stays the same in light and dark appearance and in inactive windows.
void setFixedTextColour(QWidget* w, QRgb rgb) {
    QPalette pal = w->palette();
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        pal.setColor(group, QPalette::WindowText, QColor(rgb));
        pal.setColor(group, QPalette::Text, QColor(rgb));
    }
    w->setPalette(pal);
}

} // namespace

// The order matters: the paced view needs this window, the controller needs the paced view, and
// CreateControls needs the controller, whose model feeds the queue list. _Layout runs before
// CreateControls because it sets the central widget and m_layout, in which the controls are
// created and placed.
Dlg_Harvelon::Dlg_Harvelon(QWidget* parent) : QMainWindow(parent), m_services(SystemServices()) {
    InputSource::install();
    m_pacedView = std::make_unique<FramePacedView>(*this);
    m_crawl = std::make_unique<CrawlController>(m_pacedView.get(), CrawlServices::environment());
    _Layout();
    CreateControls();
    AddMenuHandlers();
    raiseOpeningEvents();
    Event_Opening();
    // The finished window settles its folding once: the height goes up by one and back.
    SetContentHeight(ContentHeight() + 1);
    SetContentHeight(ContentHeight() - 1);
}

Dlg_Harvelon::~Dlg_Harvelon() {
    // A window that goes away without being closed still must not leave a crawl running behind it.
    if (m_crawl) m_crawl->EndCrawlSilently();
    // Each pointer is cleared only if it still names this window, as another window may have taken
    // its place; left set, it would dangle after the delete.
    if (Main* app = App()) {
        if (app->HarvelonDlg == this) app->HarvelonDlg = nullptr;
        if (app->ParentWindow == this) app->ParentWindow = nullptr;
    }
}

// ---- Construction ----------------------------------------------------------------------------------------

void Dlg_Harvelon::_Layout() {
    setObjectName(QStringLiteral("Dlg_Harvelon"));
    setWindowTitle(GenericStrings::kUntitled());
    // A closed window is gone for good; its crawl has ended with it.
    setAttribute(Qt::WA_DeleteOnClose, true);
    // The window keeps the platform's own background; white is only its nominal colour.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint);
    setMaximumSize(MaxSize, MaxSize);
    // The bar's items are shared by every window; each window shows them in a bar of its own.
    setMenuBar(Menu::instance().createMenuBar(this));
    auto* content = new QWidget(this);
    content->setObjectName(QStringLiteral("Content"));
    // Constructed with a parent, the layout installs itself on content, which then owns it;
    // m_layout is only a shortcut to it.
    m_layout = new AnchorLayout(content, QSize(DesignWidth, DesignHeight));
    setCentralWidget(content);
    content->installEventFilter(this);
}

void Dlg_Harvelon::CreateControls() {
    _CreateControls0();
    _CreateControls1();
    // Sizes are taken as they will be shown, so the content area keeps its height when the window shows.
    ensurePolished();
    resize(DesignWidth, DesignHeight);
    applyLayout();
    // Needs the applyLayout above, which measures m_chrome; the window's minimum is the content's
    // minimum plus that chrome.
    setQtMinimum(MinHeight);
    // The resize above gave the design height to the whole window, bars included. This call gives
    // it to the content alone, so the window grows by the chrome.
    SetContentHeight(DesignHeight);
}

void Dlg_Harvelon::applyLayout() {
    // A hidden window hears of a new size only when it is shown; its controls are placed now.
    if (QLayout* l = layout()) {
        // activate() does nothing for a layout that counts as up to date, so it is invalidated
        // first.
        l->invalidate();
        l->activate();
    }
    // The menu bar and the toolbar take what the main window's own layout gives them.
    m_chrome = height() - centralWidget()->height();
    m_layout->setGeometry(centralWidget()->rect());
}

void Dlg_Harvelon::place(QWidget* w, const QRect& design, int anchors) {
    m_layout->addWidget(w, design, AnchorLayout::Anchors(anchors));
}

// Needs the central widget, so _Layout must have run. The align argument carries only the
// horizontal part; vertical centring is added here for every label.
QLabel* Dlg_Harvelon::addLabel(const char* name, const QRect& design, int anchors, const QString& text,
                               int fontKind, Qt::Alignment align, QRgb colour) {
    auto* l = new QLabel(centralWidget());
    l->setObjectName(QString::fromLatin1(name));
    // Labels show texts from crawled pages and addresses: never as markup.
    l->setTextFormat(Qt::PlainText);
    l->setTextInteractionFlags(Qt::NoTextInteraction);
    l->setWordWrap(false);
    l->setText(text);
    setFixedTextColour(l, colour);
    l->setFont(fontOf(fontKind));
    l->setAlignment(align | Qt::AlignVCenter);
    // A running crawl changes label texts many times a second; a pinned label's new text repaints the
    // label alone instead of laying the whole window out again.
    place(l, design, anchors | AnchorLayout::Pinned);
    return l;
}

// The rectangles are in design coordinates. Signals are connected after a control has been given
// its starting state, so setting that state runs no handler; keep that order when adding a
// control.
void Dlg_Harvelon::_CreateControls0() {
    QWidget* c = centralWidget();
    const Qt::Alignment natural = Qt::AlignLeading;

    // 1: the worker callback object belongs to the crawl (InterfaceHandler()).
    m_ProgressBar1 = new QProgressBar(c);
    m_ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    m_ProgressBar1->setRange(0, 100);
    m_ProgressBar1->setValue(0);
    m_ProgressBar1->setTextVisible(false);
    m_ProgressBar1->setVisible(false);
    place(m_ProgressBar1, {480, 4, 135, 10}, T | R);

    m_StaticCurrentRate = addLabel("StaticCurrentRate", {354, 423, 45, 12}, L | B, QStringLiteral("0"),
                                   Geneva10, Qt::AlignRight, 0x4C4C4C);
    m_StaticTiempo = addLabel("StaticTiempo", {53, 423, 47, 12}, L | B, QStringLiteral("0"), Geneva10,
                              Qt::AlignRight, 0x4C4C4C);
    m_StaticRate = addLabel("StaticRate", {211, 423, 45, 12}, L | B, QStringLiteral("0"), Geneva10,
                            Qt::AlignRight, 0x4C4C4C);
    // Anchored left and right, the status text grows with the window: 447 wide by design, 547 in a
    // content area 100 pixels wider. The progress bar beside it then moves from x 480 to 580, so
    // the gap between them stays the same.
    m_ST_ConnectionStatus = addLabel("ST_ConnectionStatus", {31, 2, 447, 16}, L | T | R,
                                     GenericStatus::kStatus_Idle(), SmallSystem, natural, 0x4C4C4C);
    m_StaticText6 = addLabel("StaticText6", {263, 423, 31, 12}, L | B, Multilingua::kKBytesSecond(), Geneva10,
                             natural, 0x4C4C4C);
    m_StaticText8 = addLabel("StaticText8", {0, 423, 50, 12}, L | B, Multilingua::kTimeTitle(), Geneva10,
                             Qt::AlignRight, 0x4C4C4C);
    m_StaticText4 = addLabel("StaticText4", {156, 423, 52, 12}, L | B, Multilingua::kRateTitle(), Geneva10,
                             Qt::AlignRight, 0x4C4C4C);
    m_StaticText9 = addLabel("StaticText9", {105, 423, 60, 12}, L | B, Dates::kDate_Seconds(), Geneva10,
                             natural, 0x4C4C4C);
    m_StaticText5 = addLabel("StaticText5", {405, 423, 36, 12}, L | B, GenericStrings::kBytes(), Geneva10,
                             natural, 0x4C4C4C);

    m_Push_Start = new QPushButton(c);
    m_Push_Start->setObjectName(QStringLiteral("Push_Start"));
    m_Push_Start->setText(Multilingua::kDump());
    m_Push_Start->setFont(fontOf(System));
    m_Push_Start->setDefault(true);
    // Without a focus policy a click leaves the keyboard where it is, for instance in the address
    // box.
    m_Push_Start->setFocusPolicy(Qt::NoFocus);
    place(m_Push_Start, {770, 125, 92, 20}, T | R);
    connect(m_Push_Start, &QPushButton::clicked, this, [this] { Push_Start_Pressed(); });

    m_ST_GeneralStatus =
        addLabel("ST_GeneralStatus", {47, 92, 546, 16}, L | T | R, QString(), SmallSystem, natural, 0x4C4C4C);
    m_StaticText1 = addLabel("StaticText1", {302, 423, 47, 12}, L | B, Multilingua::kCurrentTitle(), Geneva10,
                             Qt::AlignRight, 0x4C4C4C);

    m_Canvas1 = new PictureCanvas(c);
    m_Canvas1->setObjectName(QStringLiteral("Canvas1"));
    place(m_Canvas1, {27, 92, 16, 16}, L | T);

    m_ED_Errors =
        addLabel("ED_Errors", {506, 423, 20, 12}, L | B, QStringLiteral("0"), Geneva10, natural, 0xC83400);

    m_LB_Queue = new QueueView(c);
    m_LB_Queue->setObjectName(QStringLiteral("LB_Queue"));
    {
        // The list sees the crawl's model through this proxy. It has to be set before the columns
        // are configured below, because a header without a model has no sections to configure.
        auto* proxy = new QueueListProxy(m_LB_Queue);
        proxy->setSourceModel(m_crawl->model());
        m_LB_Queue->setModel(proxy);
        m_queueDelegate = new QueueDelegate(m_LB_Queue);
        // The icon follows from the sample name alone.
        m_queueDelegate->setIconLookup([](const QString& tag) {
            // Asked anew at each lookup, since the lambda lives on in the delegate; without an
            // application object there is no type map to search, and the row gets an empty icon.
            const Main* app = App();
            if (!app) return QIcon();
            return WindowPictures::forName(
                PictureNames::fileType(FileTypeIcons::sampleFileName(app->etx_map, QString(), tag)));
        });
        m_LB_Queue->setItemDelegate(m_queueDelegate);
        m_LB_Queue->setFont(fontOf(SmallSystem));
        m_LB_Queue->setSelectionBehavior(QAbstractItemView::SelectRows);
        m_LB_Queue->setSelectionMode(QAbstractItemView::SingleSelection);
        m_LB_Queue->setEditTriggers(QAbstractItemView::NoEditTriggers);
        m_LB_Queue->setDragEnabled(false);
        m_LB_Queue->setAcceptDrops(false);
        m_LB_Queue->setDragDropMode(QAbstractItemView::NoDragDrop);
        m_LB_Queue->setShowGrid(false);
        m_LB_Queue->setWordWrap(false);
        m_LB_Queue->setSortingEnabled(false);
        m_LB_Queue->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_LB_Queue->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        m_LB_Queue->setFrameShape(QFrame::StyledPanel);
        m_LB_Queue->setAttribute(Qt::WA_MacShowFocusRect, false);
        m_LB_Queue->verticalHeader()->setVisible(false);
        // Fixed mode keeps the rows at 20 pixels: neither dragging nor the contents change them,
        // so no row has to be measured as the queue grows.
        m_LB_Queue->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        m_LB_Queue->verticalHeader()->setDefaultSectionSize(20);
        m_LB_Queue->verticalHeader()->setMinimumSectionSize(20);
        QHeaderView* h = m_LB_Queue->horizontalHeader();
        h->setVisible(true);
        h->setSectionsMovable(false);
        h->setHighlightSections(false);
        h->setStretchLastSection(false);
        h->setSectionResizeMode(QHeaderView::Interactive);
        // Must follow the call for all sections, which would set column 2 back to Interactive.
        // Column 2 takes what the others leave: of the list's 642 pixels, 50 + 90 + 90 = 230 are
        // given away, so about 412 remain, less the frame and a scroll bar.
        h->setSectionResizeMode(2, QHeaderView::Stretch);
        h->resizeSection(0, 50);
        h->resizeSection(3, 90);
        h->resizeSection(4, 90);
        // Hides whatever is not named here, so a column added to the model stays out of sight
        // until it is listed. Hidden columns still count in a row's selection, which
        // isQueueRowShown relies on.
        for (int col = 0; col < QueueModel::ColumnCount; ++col)
            m_LB_Queue->setColumnHidden(col, !(col == 0 || col == 2 || col == 3 || col == 4));
    }
    // The list takes all of the window's growth. It ends at 115 + 308 = 423, where the row of
    // bottom-anchored labels begins; both follow the bottom edge, so they keep meeting at any
    // height.
    place(m_LB_Queue, {-1, 115, 642, 308}, L | T | R | B);
    connect(m_LB_Queue, &QueueView::doublePressed, this, [this] { LB_Queue_DoublePressed(); });

    m_StaticText2 = addLabel("StaticText2", {3, 36, 47, 20}, L | T, Multilingua::kURLLabel(), System,
                             Qt::AlignRight, 0x000000);

    m_DisclosureTriangle1 = new QToolButton(c);
    m_DisclosureTriangle1->setObjectName(QStringLiteral("DisclosureTriangle1"));
    m_DisclosureTriangle1->setCheckable(true);
    m_DisclosureTriangle1->setChecked(true);
    m_DisclosureTriangle1->setArrowType(Qt::DownArrow);
    m_DisclosureTriangle1->setAutoRaise(true);
    m_DisclosureTriangle1->setFocusPolicy(Qt::NoFocus);
    place(m_DisclosureTriangle1, {6, 90, 20, 20}, L | T);
    connect(m_DisclosureTriangle1, &QToolButton::toggled, this, [this](bool open) {
        m_DisclosureTriangle1->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
        DisclosureTriangle1_ValueChanged();
    });

    m_StaticText3 = addLabel("StaticText3", {444, 423, 60, 12}, L | B, GenericStrings::kRetriesLabel(),
                             Geneva10, Qt::AlignRight, 0x4C4C4C);

    m_CK_Auth = new QCheckBox(c);
    m_CK_Auth->setObjectName(QStringLiteral("CK_Auth"));
    m_CK_Auth->setText(Multilingua::kAuthenticationOptional());
    m_CK_Auth->setFont(fontOf(System));
    m_CK_Auth->setChecked(false);
    m_CK_Auth->installEventFilter(this);
    place(m_CK_Auth, {51, 62, 256, 20}, L | T);
    connect(m_CK_Auth, &QCheckBox::toggled, this, [this] { CK_Auth_ValueChanged(); });

    m_CV_ConnectionStatus = new PictureCanvas(c);
    m_CV_ConnectionStatus->setObjectName(QStringLiteral("CV_ConnectionStatus"));
    place(m_CV_ConnectionStatus, {6, 5, 22, 11}, L | T);

    m_Timer_DoEvents = new QTimer(this);
    m_Timer_DoEvents->setObjectName(QStringLiteral("Timer_DoEvents"));
    // Ticks once a second when running; it is left stopped here, so whoever needs the ticks has to
    // start it.
    m_Timer_DoEvents->setInterval(1000);
    m_Timer_DoEvents->stop();
    connect(m_Timer_DoEvents, &QTimer::timeout, this, [this] { Timer_DoEvents_Action(); });

    m_ST_DownloadCount = addLabel("ST_DownloadCount", {534, 92, 100, 16}, T | R, QStringLiteral("-/-"),
                                  SmallSystem, Qt::AlignRight, 0x4C4C4C);

    auto* box = new AddressBox(c);
    m_CB_URL = box;
    m_CB_URL->setObjectName(QStringLiteral("CB_URL"));
    // Creates the line edit and its completer, so it must come before offerMatchesInList, which
    // does nothing without a completer, and before the calls that use lineEdit().
    m_CB_URL->setEditable(true);
    // By default, Return in an editable combo box would add the typed text as a new row.
    m_CB_URL->setInsertPolicy(QComboBox::NoInsert);
    m_CB_URL->setFont(fontOf(System));
    m_CB_URL->setDuplicatesEnabled(true);
    box->offerMatchesInList();
    m_CB_URL->setCurrentIndex(-1);
    m_CB_URL->setEditText(QString());
    m_CB_URL->setAttribute(Qt::WA_MacShowFocusRect, false);
    m_CB_URL->installEventFilter(this);
    m_CB_URL->lineEdit()->installEventFilter(this);
    box->keyDown = [this](QKeyEvent* e) {
        // Return becomes character 13 and the keypad's Enter character 3, whatever text the
        // platform gives them, so CB_URL_KeyDown can tell them apart. Other keys pass their own
        // text, which is empty for a bare modifier such as Shift. Return pressed in the list of
        // matches arrives here too, through AddressBox::keyPressEvent.
        const QString key = e->key() == Qt::Key_Enter    ? QString(QChar(3))
                            : e->key() == Qt::Key_Return ? QString(QChar(13))
                                                         : e->text();
        return CB_URL_KeyDown(key);
    };
    place(m_CB_URL, {53, 35, 452, 22}, L | T | R);
    connect(m_CB_URL, &QComboBox::editTextChanged, this, [this] { CB_URL_TextChanged(); });
    // activated is emitted for a row the user picks, not for a setCurrentIndex in code, so only a
    // real choice reaches the handler.
    connect(m_CB_URL, &QComboBox::activated, this, [this](int row) { CB_URL_SelectionChanged(row); });

    m_ToolbarMain = new Toolbar_Main(this);
    // The toolbar lies outside the central widget; its height is part of m_chrome from the next
    // applyLayout on.
    addToolBar(Qt::TopToolBarArea, m_ToolbarMain);
    connect(m_ToolbarMain, &Toolbar_Main::Pressed, this,
            [this](QAction* item) { ToolbarMain_Pressed(item); });

    m_ToolbarSeparator = new QFrame(c);
    m_ToolbarSeparator->setObjectName(QStringLiteral("ToolbarSeparator"));
    m_ToolbarSeparator->setFrameShape(QFrame::HLine);
    m_ToolbarSeparator->setVisible(false);
    place(m_ToolbarSeparator, {1097, -20, 40, 21}, L | T);

    m_Canvas2 = new PictureCanvas(c);
    m_Canvas2->setObjectName(QStringLiteral("Canvas2"));
    m_Canvas2->setCursor(Qt::PointingHandCursor);
    place(m_Canvas2, {512, 40, 12, 14}, T | R);
    connect(m_Canvas2, &PictureCanvas::mousePressed, this,
            [this](QPoint p) { Canvas2_MouseDown(p.x(), p.y()); });

    m_Canvas3 = new PictureCanvas(c);
    m_Canvas3->setObjectName(QStringLiteral("Canvas3"));
    place(m_Canvas3, {523, 39, 16, 16}, T | R);
}

void Dlg_Harvelon::_CreateControls1() {
    m_StaticText10 = addLabel("StaticText10", {542, 36, 99, 20}, T | R, QStringLiteral("-"), System,
                              Qt::AlignLeading, 0x000000);
    m_CV_Secure = new PictureCanvas(centralWidget());
    m_CV_Secure->setObjectName(QStringLiteral("CV_Secure"));
    // Starts six pixels right of the progress bar, which ends at 480 + 135 = 615; both follow the
    // right edge, so the gap holds at any width.
    place(m_CV_Secure, {621, 2, 16, 16}, T | R);
}

// Runs once all controls exist, in the order they were created. The constructor raises the
// window's own Event_Opening after this, so that handler finds the controls already opened.
void Dlg_Harvelon::raiseOpeningEvents() {
    LB_Queue_Opening();
    DisclosureTriangle1_Opening();
    CV_ConnectionStatus_Opening();
    CB_URL_Opening();
    ToolbarMain_Opening();
    Canvas2_Opening();
}

// The queue list and the labels of the row below it, at y 423. A label added to that row must be
// added here as well, or it will not be treated as part of the group.
QList<QWidget*> Dlg_Harvelon::DisclosureGroup() const {
    return {m_LB_Queue,    m_StaticText8, m_StaticTiempo, m_StaticText9, m_StaticText1, m_StaticCurrentRate,
            m_StaticText6, m_StaticText4, m_StaticRate,   m_StaticText5, m_StaticText3, m_ED_Errors};
}

// ---- Heights ---------------------------------------------------------------------------------------------

int Dlg_Harvelon::chromeHeight() const {
    // The value of the last applyLayout, not a fresh measurement: between a resize and the layout
    // pass the content still has its old height, and the difference would be wrong.
    return m_chrome;
}

int Dlg_Harvelon::ContentHeight() const {
    return centralWidget()->height();
}

void Dlg_Harvelon::setQtMinimum(int contentMinimum) {
    // Kept apart from Qt's own minimum, which includes the chrome; SetContentHeight compares
    // content heights with it.
    m_contentMinimum = contentMinimum;
    setMinimumSize(MinWidth, contentMinimum + chromeHeight());
}

void Dlg_Harvelon::SetWidth(int width) {
    resize(width, height());
    applyLayout();
}

// Works in content pixels and lets the window follow. While it runs, m_ownResize is above zero,
// which marks the resizing as the window's own; it is a counter so that a nested call does not end
// the mark too early.
void Dlg_Harvelon::SetContentHeight(int height) {
    ++m_ownResize;
    // resize() never goes below the minimum size, so the minimum has to give way first. It stays
    // lowered: a later, larger height does not raise it again here.
    if (height < m_contentMinimum) setQtMinimum(qMax(0, height));
    resize(width(), height + chromeHeight());
    applyLayout();
    // The layout pass may change the chrome, which makes the first result miss. With a chrome of
    // 60, a height of 400 asks for a window of 460; if the bars then take 82, the content gets
    // 378. The second round uses the new chrome, asks for 482 and gives the content its 400.
    if (ContentHeight() != height) {
        if (height < m_contentMinimum) setQtMinimum(qMax(0, height));
        resize(width(), height + chromeHeight());
        applyLayout();
    }
    // Called directly because a hidden window gets no resize event until it is shown; the handler
    // runs after the last layout pass and so sees the final height.
    Event_Resized();
    --m_ownResize;
}

// ---- CrawlView ------------------------------------------------------------------------------------------

QString Dlg_Harvelon::addressText() const {
    return m_CB_URL->currentText();
}

void Dlg_Harvelon::setAddressText(const QString& text) {
    // A text that differs from the present one emits editTextChanged, so CB_URL_TextChanged runs
    // just as it does for typing.
    m_CB_URL->setEditText(text);
}

void Dlg_Harvelon::focusAddress() {
    m_CB_URL->setFocus(Qt::OtherFocusReason);
}

void Dlg_Harvelon::selectAddressText(int start, int length) {
    m_CB_URL->lineEdit()->setSelection(start, length);
}

void Dlg_Harvelon::setAddressEnabled(bool enabled) {
    m_CB_URL->setEnabled(enabled);
}

void Dlg_Harvelon::setAddressRows(const QStringList& rows) {
    // Refilling the box destroys its text: clear() empties it, and the first row added to an empty
    // box becomes the current one. The text is therefore saved first, and the box's signals are
    // blocked so that the passing states do not reach the handlers as user input.
    const QString text = m_CB_URL->currentText();
    const QSignalBlocker block(m_CB_URL);
    m_CB_URL->clear();
    for (const QString& row : rows)
        m_CB_URL->addItem(row);
    // Only the last row is the clear-history item; a history entry or list of the same name is not.
    if (!rows.isEmpty() && rows.last() == GenericMenus::kClearRecentMenu())
        m_CB_URL->setItemData(int(rows.size()) - 1, ClearHistoryTag, Qt::UserRole);
    // Deselecting the row also empties the edit text, so the saved text is put back after it, not
    // before.
    m_CB_URL->setCurrentIndex(-1);
    m_CB_URL->setEditText(text);
}

QString Dlg_Harvelon::windowTitle() const {
    // The qualified name reaches the widget's own title; a plain windowTitle() would call this
    // method again without end.
    return QMainWindow::windowTitle();
}

// The switch has no default branch, so a compiler can warn when an enumerator is added without a
// label. A value outside the enum ends in the exception, and callers can use the result without a
// null check.
QLabel* Dlg_Harvelon::label(Label which) const {
    switch (which) {
    case Label::ST_ConnectionStatus:
        return m_ST_ConnectionStatus;
    case Label::ST_GeneralStatus:
        return m_ST_GeneralStatus;
    case Label::ST_DownloadCount:
        return m_ST_DownloadCount;
    case Label::StaticTiempo:
        return m_StaticTiempo;
    case Label::StaticRate:
        return m_StaticRate;
    case Label::StaticCurrentRate:
        return m_StaticCurrentRate;
    case Label::StaticText5:
        return m_StaticText5;
    case Label::ED_Errors:
        return m_ED_Errors;
    case Label::StaticText10:
        return m_StaticText10;
    }
    throw OutOfBoundsException();
}

PictureCanvas* Dlg_Harvelon::canvas(Canvas which) const {
    switch (which) {
    case Canvas::CV_ConnectionStatus:
        return m_CV_ConnectionStatus;
    case Canvas::Canvas1:
        return m_Canvas1;
    case Canvas::CV_Secure:
        return m_CV_Secure;
    case Canvas::Canvas3:
        return m_Canvas3;
    }
    throw OutOfBoundsException();
}

QString Dlg_Harvelon::labelText(Label which) const {
    return label(which)->text();
}

void Dlg_Harvelon::setLabelText(Label which, const QString& text) {
    QLabel* l = label(which);
    if (l->text() != text) l->setText(text);
}

void Dlg_Harvelon::setCanvasPicture(Canvas which, const QString& picture) {
    canvas(which)->setBackdrop(WindowPictures::forName(picture));
}

void Dlg_Harvelon::setToolEnabled(Tool tool, bool enabled) {
    QAction* item = nullptr;
    switch (tool) {
    case Tool::DumpButton:
        item = m_ToolbarMain->DumpButton;
        break;
    case Tool::PauseButton:
        item = m_ToolbarMain->PauseButton;
        break;
    case Tool::StopButton:
        item = m_ToolbarMain->StopButton;
        break;
    case Tool::AuthenticationButton:
        item = m_ToolbarMain->AuthenticationButton;
        break;
    case Tool::PreferencesButton:
        item = m_ToolbarMain->PreferencesButton;
        break;
    }
    // A value that matches no case leaves item null, so the pointer goes through checkedPtr before
    // it is used.
    checkedPtr(item)->setEnabled(enabled);
}

void Dlg_Harvelon::setDumpCaption(const QString& caption) {
    m_ToolbarMain->DumpButton->setText(caption);
}

void Dlg_Harvelon::setAuthEnabled(bool enabled) {
    m_CK_Auth->setEnabled(enabled);
}

void Dlg_Harvelon::setProgressVisible(bool visible) {
    m_ProgressBar1->setVisible(visible);
}

void Dlg_Harvelon::setProgressValue(double value) {
    // The value is kept unclamped, because the maximum may follow later. With a maximum of 100, a
    // value of 250 shows as 100; once the maximum becomes 500, setProgressMaximum shows the full
    // 250. With a maximum of 0 it is only remembered.
    m_progressValue = value;
    if (m_ProgressBar1->maximum() > 0)
        showProgress(m_ProgressBar1->maximum(), int(qBound(0.0, value, double(m_ProgressBar1->maximum()))));
}

void Dlg_Harvelon::setProgressMaximum(int maximum) {
    const int top = qMax(0, maximum);
    // A maximum of 0 turns the bar into a busy indicator without a position. Passing the bar's
    // present value then lets showProgress recognise a repeated call and return early.
    showProgress(top, top > 0 ? int(qBound(0.0, m_progressValue, double(top))) : m_ProgressBar1->value());
}

void Dlg_Harvelon::showProgress(int maximum, int value) {
    QProgressBar* bar = m_ProgressBar1;
    if (bar->maximum() == maximum && bar->minimum() == 0 && bar->value() == value) return;
    // The bar paints itself at once on a new range or a visible step; during a crawl that is a whole
    // paint for each change. With updates held, the change waits for the window's next frame instead.
    const bool held = bar->updatesEnabled();
    // Only switched off, and later on again, if updates were enabled, so a bar whose updates
    // someone else holds back stays that way.
    if (held) bar->setUpdatesEnabled(false);
    // The range goes first: QProgressBar ignores a value outside its range, so 250 would be lost
    // while the maximum was still 100.
    bar->setRange(0, maximum);
    if (maximum > 0) bar->setValue(value);
    if (held) bar->setUpdatesEnabled(true);
}

void Dlg_Harvelon::selectQueueRow(int row) {
    // The list may not have heard of the newest rows yet.
    if (row >= 0 && row < m_crawl->model()->count() && row >= m_LB_Queue->model()->rowCount())
        m_crawl->model()->flush();
    // The same row number serves the crawl's model and the proxy in front of it, which is right
    // only while the proxy neither sorts nor filters rows.
    QAbstractItemModel* m = m_LB_Queue->model();
    // Checked after the flush, so a row that was just added counts. A row of -1, or one past the
    // end, clears the selection.
    if (row < 0 || row >= m->rowCount()) {
        m_LB_Queue->clearSelection();
        return;
    }
    // Column 2 is one of the visible columns; a cell in a hidden column has no place to scroll to.
    const QModelIndex index = m->index(row, 2);
    // A result may ask for the row already shown: selecting it anew would change nothing, but costs a
    // scroll computation and a round of signals.
    if (isQueueRowShown(row, index)) return;
    m_LB_Queue->selectRow(row);
    m_LB_Queue->scrollTo(index);
}

bool Dlg_Harvelon::isQueueRowShown(int row, const QModelIndex& index) const {
    // What selecting a row does: its cell under the left edge becomes current, the whole row the one
    // selection (a held modifier may make it act otherwise), and both cells are scrolled into view.
    if (QGuiApplication::keyboardModifiers() != Qt::NoModifier) return false;
    const QItemSelectionModel* selection = m_LB_Queue->selectionModel();
    const QAbstractItemModel* m = m_LB_Queue->model();
    // A wrong "no" costs only a repeated selection, while a wrong "yes" would leave the row
    // unselected or out of sight, so every doubtful case answers false.
    if (!selection || !m) return false;
    const QWidget* viewport = m_LB_Queue->viewport();
    // The same lookup QTableView makes in selectRow to choose the cell that becomes current. With
    // another column here the comparison below could fail each time, and the shortcut would never
    // be taken.
    const int edge =
        m_LB_Queue->horizontalHeader()->logicalIndexAt(m_LB_Queue->isRightToLeft() ? viewport->width() : 0);
    const QModelIndex current = m->index(row, edge);
    if (selection->currentIndex() != current) return false;
    const QItemSelection selected = selection->selection();
    // selectRow leaves a single range over one row and all columns, hidden ones included. A
    // selection pieced together from several ranges is answered with false, even if it covers the
    // same cells.
    if (selected.size() != 1) return false;
    const QItemSelectionRange& range = selected.first();
    if (range.top() != row || range.bottom() != row || range.left() != 0 ||
        range.right() != m->columnCount() - 1)
        return false;
    // Both cells must lie wholly inside the viewport. In one 280 pixels high, a row starting at
    // 270 would reach 290, so it counts as not shown and gets scrolled into view.
    const QRect view = viewport->rect();
    return view.contains(m_LB_Queue->visualRect(current)) && view.contains(m_LB_Queue->visualRect(index));
}

void Dlg_Harvelon::beep() {
    QApplication::beep();
}

void Dlg_Harvelon::requestAttention() {
    // Flag and sound through the application's notifier; activating the application withdraws it.
    qvNotifierModule::NewNotifier(QString(), true, true, true, 128);
}

// The tests run from left to right: after a start from the keyboard the key state is not asked for
// at all, and where the services offer no such function the answer is false.
bool Dlg_Harvelon::isCommandKeyDown() const {
    // A start by a shortcut (Command-K) always has the key down; only a start by the mouse asks for it.
    return InputSource::lastWasMouse() && m_services.commandKeyDown && m_services.commandKeyDown();
}

void Dlg_Harvelon::openFolder(const QString& path) {
    // Without such a service the request is dropped silently; the caller gets no sign of it.
    if (m_services.openFolder) m_services.openFolder(path);
}
