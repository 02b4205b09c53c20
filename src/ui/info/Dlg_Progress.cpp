/*
 * Runs one shared progress window for work that blocks the event loop. Value and maximum are
 * stored as given and may be set in either order, since both setters derive the bar's range and
 * position again from the two. A small reporter class forwards the settings store's progress calls
 * to the window and lets it paint after show, status and value changes. A caller's close marks the
 * window closed at once, while Qt deletes it later.
 */
#include "ui/info/Dlg_Progress.h"

#include "common/Texts.h"
#include "common/desktop/qvToolboxDesktop.h"
#include "settings/SettingsStore.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFontDatabase>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>

#include <cmath>

namespace {

// The bar works in thousandths so that fractional values still move it.
constexpr int kSteps = 1000;
const QRect kBar(16, 14, 364, 18);
// The left edge, 422, lies beyond the window's width of 400, so the button is out of sight without
// being hidden; reject() depends on telling the two apart.
const QRect kCancelOutOfSight(422, 13, 90, 20);

QPointer<Dlg_Progress> g_shared;

void letItPaint() {
    // Painting goes ahead here, but clicks and key presses stay queued, so a Cancel press is not
    // handled during this call.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

class ProgressWindowReporter : public SettingsStore::ProgressReporter {
public:
    void show() override {
        // The reporter keeps no pointer and looks the window up on every call, so it goes on
        // working after a window was closed. A status sent before show() builds the window hidden.
        Dlg_Progress* w = Dlg_Progress::instance();
        w->show();
        w->raise();
        letItPaint();
    }
    void setStatus(const QString& text) override {
        Dlg_Progress::instance()->ST_Status->setText(text);
        letItPaint();
    }
    void setMaximum(int maximum) override { Dlg_Progress::instance()->setMaximumValue(maximum); }
    void setValue(double value) override {
        Dlg_Progress* w = Dlg_Progress::instance();
        w->setValue(value);
        w->refreshBar();
        letItPaint();
    }
    void close() override { Dlg_Progress::closeExisting(); }
};

} // namespace

Dlg_Progress* Dlg_Progress::instance() {
    // Between close and the deferred deletion the QPointer is still set; m_closed keeps callers
    // from getting the window that is about to go.
    if (!g_shared || g_shared->m_closed) g_shared = new Dlg_Progress;
    return g_shared;
}

Dlg_Progress* Dlg_Progress::existing() {
    return g_shared && !g_shared->m_closed ? g_shared.data() : nullptr;
}

bool Dlg_Progress::cancelPressed() {
    const Dlg_Progress* w = existing();
    return w && w->isCancelled;
}

void Dlg_Progress::closeExisting() {
    if (Dlg_Progress* w = existing()) w->close();
}

void Dlg_Progress::installAsMigrationProgress() {
    SettingsStore::setProgressReporter(std::make_shared<ProgressWindowReporter>());
}

Dlg_Progress::Dlg_Progress(QWidget* parent)
    : QDialog(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowMinimizeButtonHint) {
    setObjectName(QStringLiteral("Dlg_Progress"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(GenericStrings::kProgress());
    setFixedSize(400, 64);

    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setGeometry(kBar);
    ProgressBar1->setTextVisible(false);
    applyBar();

    ST_Status = new QLabel(QStringLiteral(" "), this);
    ST_Status->setObjectName(QStringLiteral("ST_Status"));
    ST_Status->setGeometry(16, 39, 364, 16);
    ST_Status->setFont(QFontDatabase::systemFont(QFontDatabase::SmallestReadableFont));
    ST_Status->setStyleSheet(QStringLiteral("color: #4C4C4C"));
    ST_Status->setTextFormat(Qt::PlainText);

    PB_Cancel = new QPushButton(kStandardButtons::kCancelBtn(), this);
    PB_Cancel->setObjectName(QStringLiteral("PB_Cancel"));
    PB_Cancel->setGeometry(kCancelOutOfSight);
    PB_Cancel->setAutoDefault(false);
    connect(PB_Cancel, &QPushButton::clicked, this, &Dlg_Progress::PB_Cancel_Pressed);
    Event_Opening();
}

void Dlg_Progress::Event_Opening() {
    qvToolbox::Interface_SetButtonHeight(PB_Cancel);
}

void Dlg_Progress::setValue(double value) {
    m_value = value;
    applyBar();
}

void Dlg_Progress::setMaximumValue(int maximum) {
    m_maximum = maximum;
    applyBar();
}

void Dlg_Progress::refreshBar() {
    ProgressBar1->repaint();
}

void Dlg_Progress::UpdateStatus(const QString& message) {
    ST_Status->setText(message);
    setValue(m_value + 1);
    update();
}

void Dlg_Progress::UpdateStatus(const QString& message, qint64 total, qint64 current) {
    ST_Status->setText(message);
    // The result is a percentage, 3 of 8 giving 37.5, so it fits the bar when the maximum is 100;
    // this method does not set the maximum.
    if (total > 0) setValue(double(current) / double(total) * 100.0);
    update();
}

void Dlg_Progress::ShowCancelButton(bool show) {
    if (show) {
        PB_Cancel->setVisible(true);
        // With a button 90 wide, left is 400 - 90 - 20 = 290 and the bar shrinks to 290 - 16 - 14
        // = 260. Hiding the button gives the bar back 400 - 16 - 20 = 364.
        const int left = width() - PB_Cancel->width() - 20;
        PB_Cancel->move(left, ProgressBar1->y() - 1);
        ProgressBar1->resize(left - ProgressBar1->x() - 14, ProgressBar1->height());
    } else {
        PB_Cancel->setVisible(false);
        ProgressBar1->resize(width() - ProgressBar1->x() - 20, ProgressBar1->height());
    }
    ProgressBar1->update();
}

void Dlg_Progress::reject() {
    // A button parked outside the window still counts as visible to Qt, so its place is checked
    // too. QDialog's own reject is not called, so Escape never closes the window by itself.
    if (PB_Cancel->isVisible() && rect().contains(PB_Cancel->geometry())) PB_Cancel->click();
}

void Dlg_Progress::closeEvent(QCloseEvent* event) {
    // The window has no close button; a window manager that offers one anyway is ignored.
    if (event->spontaneous()) {
        event->ignore();
        return;
    }
    // Not QDialog's close, which would go through reject() and so press Cancel.
    m_closed = true;
    event->accept();
}

void Dlg_Progress::PB_Cancel_Pressed() {
    // The flag is set before the signal so that a listener reading it already sees true.
    isCancelled = true;
    Q_EMIT cancelled();
}

void Dlg_Progress::applyBar() {
    // A maximum of 0 shows an empty bar, not a busy indicator; values beyond the maximum fill it.
    const int top = std::max(m_maximum, 0) * kSteps;
    // Qt shows a busy indicator for the range 0 to 0, so the upper end is at least 1 while the
    // value stays clamped to 0.
    ProgressBar1->setRange(0, std::max(top, 1));
    // A value of 2.5 with a maximum of 10 becomes 2500 of 10000; NaN and infinity count as 0.
    // Clamping happens before the conversion to int, so a huge value cannot overflow it.
    const double scaled = std::isfinite(m_value) ? std::round(m_value * kSteps) : 0.0;
    ProgressBar1->setValue(int(std::clamp(scaled, 0.0, double(top))));
}
