#pragma once
// The shared progress window: a bar, a status line under it and a Cancel button that stays out of
// sight until a caller asks for it. Callers show it, set the line and the bar, and close it.

#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;

class Dlg_Progress : public QDialog {
    Q_OBJECT
public:
    // The one shared window, created hidden on first use.
    static Dlg_Progress* instance();

    // Lets the settings store's migration report through this window (called once at start-up,
    // before the older version's files are converted).
    static void installAsMigrationProgress();

    QLabel* ST_Status = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    QPushButton* PB_Cancel = nullptr;

    // Set by the Cancel button only; cleared whenever the window is shown.
    bool isCancelled = false;

    // The bar's value may be fractional; the maximum is a whole number.
    void setValue(double value);
    void setMaximumValue(int maximum);
    double value() const { return m_value; }
    int maximumValue() const { return m_maximum; }
    // Paints the bar now: callers work before the event loop gets to run.
    void refreshBar();

    // Brings the Cancel button into the window, or moves it out again.
    void ShowCancelButton(bool show);

protected:
    void showEvent(QShowEvent* event) override;
    void reject() override; // Escape does not close it; only its caller does

private:
    explicit Dlg_Progress(QWidget* parent = nullptr);
    void PB_Cancel_Pressed();
    void applyBar();

    double m_value = 0;
    int m_maximum = 0;
};
