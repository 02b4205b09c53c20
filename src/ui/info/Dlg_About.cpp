/*
 * Builds a fixed-size window from absolutely placed children, which the window owns, then fills
 * the texts and registers its menu handlers. Closing deletes the window, which clears the shared
 * pointer, so a later request builds a fresh one. A press on the tools canvas runs a menu to its
 * end, and the chosen action leads to the licence window or, after a confirmation, to the factory
 * reset.
 */
#include "ui/info/Dlg_About.h"

#include "app/Main.h"
#include "app/Menu.h"
#include "common/Texts.h"
#include "common/desktop/qvToolboxDesktop.h"
#include "core/desktop/Pictures.h"
#include "ui/info/Dlg_LicenseAgreement.h"
#include "ui/info/FactorySettings.h"
#include "ui/info/MakerServer.h"
#include "ui/info/PaintCanvas.h"
#include "ui/info/WebPageWindow.h"

#include <QAction>
#include <QCursor>
#include <QEvent>
#include <QFontDatabase>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPointer>

namespace {
QPointer<Dlg_About> g_about;
Dlg_About::MenuPopper g_popper;

QLabel* centredLabel(QWidget* parent, const char* name, const QRect& rect) {
    auto* label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->setGeometry(rect);
    // The label spans a wide rectangle and centres its text inside it, so a longer or translated
    // text stays in the middle without moving the label.
    label->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    label->setTextFormat(Qt::PlainText);
    label->setFocusPolicy(Qt::NoFocus);
    return label;
}

void separator(QWidget* parent, const char* name, const QRect& rect) {
    auto* line = new QFrame(parent);
    line->setObjectName(QLatin1String(name));
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    line->setGeometry(rect);
}
} // namespace

Dlg_About* Dlg_About::instance() {
    if (!g_about) g_about = new Dlg_About;
    return g_about;
}

Dlg_About* Dlg_About::existing() {
    return g_about;
}

void Dlg_About::setMenuPopper(MenuPopper popper) {
    g_popper = std::move(popper);
}

bool Dlg_About::isDarkAppearance(const QPalette& palette) {
    // Lightness runs from 0 to 255 and the test splits it in the middle: a window colour of
    // #202020 has lightness 32 and counts as dark, white has 255 and does not.
    return palette.color(QPalette::Window).lightness() < 128;
}

Dlg_About::Dlg_About()
    : QWidget(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint) {
    setObjectName(QStringLiteral("Dlg_About"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QString());
    // The positions below assume this size and must change with it: the 64-pixel icon is centred
    // at (420 - 64) / 2 = 178 and the 90-pixel logo at (420 - 90) / 2 = 165.
    setFixedSize(420, 233);

    m_tools = new PaintCanvas(this);
    m_tools->setObjectName(QStringLiteral("CV_Tools"));
    m_tools->setGeometry(386, 11, 26, 18);
    m_tools->paint = [](QPainter& p, const QSize& size) { PaintCanvas::drawStretched(p, Btn_small_others(), size); };
    // Capturing this is sound because the canvas is a child and is destroyed with the window.
    m_tools->pressed = [this](const QPoint& at) { CV_Tools_MouseDown(at.x(), at.y()); };

    m_icon = new PaintCanvas(this);
    m_icon->setObjectName(QStringLiteral("Canvas1"));
    m_icon->setGeometry(178, 16, 64, 64);
    m_icon->paint = [](QPainter& p, const QSize& size) { PaintCanvas::drawStretched(p, infoAppIcon(), size); };

    m_name = centredLabel(this, "StaticText7", QRect(0, 81, 420, 25));
    QFont nameFont = m_name->font();
    nameFont.setBold(true);
    nameFont.setPointSize(18);
    m_name->setFont(nameFont);
    m_name->setStyleSheet(QStringLiteral("color: #4F4F4F"));
    m_name->setText(QStringLiteral("Harvelon"));

    m_version = centredLabel(this, "ST_Version", QRect(0, 106, 420, 20));
    QFont versionFont = m_version->font();
    versionFont.setPointSize(10);
    m_version->setFont(versionFont);
    m_version->setStyleSheet(QStringLiteral("color: #2D5382"));

    separator(this, "Separator2", QRect(8, 135, 405, 4));

    m_logo = new PaintCanvas(this);
    m_logo->setObjectName(QStringLiteral("Canvas4"));
    m_logo->setGeometry(165, 147, 90, 20);
    // The palette is read at paint time, so a switch between light and dark picks the other logo
    // at the next repaint.
    m_logo->paint = [this](QPainter& p, const QSize&) {
        // The logo at its own size from the top-left corner; the canvas cuts off what lies outside.
        const QIcon& logo = isDarkAppearance(palette()) ? LogoQuorvix_Inverted() : LogoQuorvix();
        if (logo.isNull()) return;
        const QList<QSize> sizes = logo.availableSizes();
        // An icon that lists no sizes, as a scalable one may, is asked for at the canvas size, 90
        // by 20; otherwise the last listed size is taken.
        const QPixmap pixmap = logo.pixmap(sizes.isEmpty() ? QSize(90, 20) : sizes.last());
        p.drawPixmap(0, 0, pixmap);
    };

    m_copyright = centredLabel(this, "StaticText1", QRect(8, 171, 405, 20));
    m_copyright->setFont(QFontDatabase::systemFont(QFontDatabase::SmallestReadableFont));
    m_copyright->setStyleSheet(QStringLiteral("color: #2D5382"));
    m_copyright->setWordWrap(true);
    m_copyright->setText(Version::kAppCopyright());

    separator(this, "Separator1", QRect(8, 191, 405, 4));

    // These calls write into the labels, so they must follow their creation.
    ST_Version_Opening();
    StaticText1_Opening();
    AddMenuHandlers();
}

void Dlg_About::ST_Version_Opening() {
    m_version->setText(infoVersionLine());
}

void Dlg_About::StaticText1_Opening() {
    QString text = Version::kAppCopyright();
    // The pair goes first so that one line break gives one dash: "A\r\nB" becomes "A - B".
    // Replacing the single characters first would give two dashes.
    text.replace(QStringLiteral("\r\n"), QStringLiteral(" - "));
    text.replace(QLatin1Char('\n'), QStringLiteral(" - "));
    text.replace(QLatin1Char('\r'), QStringLiteral(" - "));
    m_copyright->setText(text);
}

void Dlg_About::AddMenuHandlers() {
    Menu& bar = Menu::instance();
    bar.AddMenuHandler(this, QStringLiteral("FileClose"), [this] { return _FileClose_Action(); });
    // Close is enabled whenever the menu bar is selected with this window's handler in force; the
    // item may be absent, hence the test.
    bar.SetMenuBarSelectedHandler(this, [] {
        if (QAction* close = Menu::instance().item(QStringLiteral("FileClose"))) close->setEnabled(true);
    });
    bar.installShortcuts(this);
}

bool Dlg_About::_FileClose_Action() {
    // With delete-on-close, Qt deletes the window later from the event loop, so the object still
    // exists when this returns.
    close();
    return true;
}

bool Dlg_About::CV_Tools_MouseDown(int x, int y) {
    Q_UNUSED(x)
    Q_UNUSED(y)
    QMenu menu;
    // The actions belong to the local menu, so these pointers are good for comparison until the
    // function ends.
    QAction* license = menu.addAction(Icon_Menu_License_Show(), GenericStrings::kLicenseAgreement());
    menu.addSeparator();
    QAction* reset = menu.addAction(Icon_Menu_License_ResetPrefs(), kStandardButtons::kRestoreFactorySettingsBtn());

    // The call blocks until a choice is made. A dismissed menu gives a null pointer, which matches
    // neither action below, so nothing happens.
    QAction* chosen = g_popper ? g_popper(menu) : menu.exec(QCursor::pos());
    // The command is the chosen action itself, so equal captions in a translation cannot mix them up.
    if (chosen == license) {
        auto* window = new Dlg_LicenseAgreement(GenericStrings::kLicenseAgreement(), MakerServer::kSKU);
        window->ShowWindow();
    } else if (chosen == reset) {
        const qint64 answer = qvToolbox::Interface_ShowAlert(
            qvToolbox::kAlertIconCaution, GenericStrings::kWarning(),
            LocalizedText::fillPlaceholders(kGenericAlerts::kAlert_ResetPreferencesToFactoryDefault(),
                                            {QStringLiteral("Harvelon")}),
            kGenericAlerts::kAlert_ResetPreferencesToFactoryDefaultComment(), kStandardButtons::kOkBtn(),
            kStandardButtons::kCancelBtn(), QString(), true, false, nullptr, true);
        // Only the alert's action button leads to the reset; Cancel or another answer leaves the
        // settings untouched.
        if (answer == qvToolbox::kAlertChoiceAction) FactorySettings::Restore();
    }
    return false;
}

void Dlg_About::showInFront() {
    // Showing a window that is already open does not bring it forward, so raising and activating
    // are separate steps.
    show();
    raise();
    activateWindow();
}
