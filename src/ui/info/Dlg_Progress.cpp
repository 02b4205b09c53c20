#include "ui/info/Dlg_Progress.h"

#include "common/Texts.h"
#include "settings/SettingsStore.h"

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

QRect statusGeometry(bool withCancel) {
    return withCancel ? QRect(16, 39, 282, 16) : QRect(16, 39, 364, 16);
}
const QRect kCancelHidden(422, 34, 74, 24);
const QRect kCancelShown(306, 34, 74, 24);

void letItPaint() {
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

class ProgressWindowReporter : public SettingsStore::ProgressReporter {
public:
    void show() override {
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
    void close() override { Dlg_Progress::instance()->close(); }
};

} // namespace

Dlg_Progress* Dlg_Progress::instance() {
    static QPointer<Dlg_Progress> shared;
    if (!shared) shared = new Dlg_Progress;
    return shared;
}

void Dlg_Progress::installAsMigrationProgress() {
    SettingsStore::setProgressReporter(std::make_shared<ProgressWindowReporter>());
}

Dlg_Progress::Dlg_Progress(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName(QStringLiteral("Dlg_Progress"));
    setWindowTitle(GenericStrings::kProgress());
    setFixedSize(400, 64);

    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setGeometry(16, 14, 364, 18);
    ProgressBar1->setTextVisible(false);
    applyBar();

    ST_Status = new QLabel(QStringLiteral(" "), this);
    ST_Status->setObjectName(QStringLiteral("ST_Status"));
    ST_Status->setGeometry(statusGeometry(false));
    ST_Status->setFont(QFontDatabase::systemFont(QFontDatabase::SmallestReadableFont));

    PB_Cancel = new QPushButton(kStandardButtons::kCancelBtn(), this);
    PB_Cancel->setObjectName(QStringLiteral("PB_Cancel"));
    PB_Cancel->setGeometry(kCancelHidden);
    PB_Cancel->setAutoDefault(false);
    connect(PB_Cancel, &QPushButton::clicked, this, &Dlg_Progress::PB_Cancel_Pressed);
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

void Dlg_Progress::ShowCancelButton(bool show) {
    PB_Cancel->setGeometry(show ? kCancelShown : kCancelHidden);
    ST_Status->setGeometry(statusGeometry(show));
}

void Dlg_Progress::showEvent(QShowEvent* event) {
    isCancelled = false;
    QDialog::showEvent(event);
}

void Dlg_Progress::reject() {}

void Dlg_Progress::PB_Cancel_Pressed() {
    isCancelled = true;
}

void Dlg_Progress::applyBar() {
    // A maximum of 0 shows an empty bar, not a busy indicator.
    const int top = std::max(m_maximum, 0) * kSteps;
    ProgressBar1->setRange(0, std::max(top, 1));
    const double scaled = std::round(m_value * kSteps);
    ProgressBar1->setValue(int(std::clamp(scaled, 0.0, double(top))));
}
