#pragma once
// The shared progress window: a bar, a status line under it and a Cancel button that stays out of
// sight until a caller asks for it. Callers show it, set the line and the bar, and close it.
//
// instance() builds the window when none is open; existing() only finds the open one, so reading the
// Cancel flag or closing the window never brings up a new one.

#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;

class Dlg_Progress : public QDialog {
    Q_OBJECT
public:
    // The open window, or a new one (hidden until shown; the caller shows it).
    static Dlg_Progress* instance();
    // The open window, or nullptr.
    static Dlg_Progress* existing();
    // Whether the open window's Cancel was pressed; false when no window is open.
    static bool cancelPressed();
    // Closes the open window, if any.
    static void closeExisting();

    // Lets the settings store's migration report through this window (called once at start-up,
    // before the older version's files are converted).
    static void installAsMigrationProgress();

    QLabel* ST_Status = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    QPushButton* PB_Cancel = nullptr;

    // Set by the Cancel button only; a new window starts with false.
    bool isCancelled = false;

    // The bar's value is a real number and is not capped; the maximum is a whole number.
    void setValue(double value);
    void setMaximumValue(int maximum);
    double value() const { return m_value; }
    int maximumValue() const { return m_maximum; }
    // Paints the bar now: callers work before the event loop gets to run.
    void refreshBar();

    // Sets the status text and advances the bar by one.
    void UpdateStatus(const QString& message);
    // Sets the status text and the bar to current as a percentage of total. A total of zero or less
    // leaves the bar as it is.
    void UpdateStatus(const QString& message, qint64 total, qint64 current);

    // Brings the Cancel button into the bar's row, or hides it and gives the bar the whole row.
    void ShowCancelButton(bool show);

Q_SIGNALS:
    // The Cancel button was pressed (callers that can stop at once listen; others poll isCancelled).
    void cancelled();

protected:
    void reject() override;                         // Escape presses Cancel while it is shown
    void closeEvent(QCloseEvent* event) override;   // only a caller's close ends the window

private:
    explicit Dlg_Progress(QWidget* parent = nullptr);
    void PB_Cancel_Pressed();
    void Event_Opening();
    void applyBar();

    double m_value = 0;
    int m_maximum = 0;
    bool m_closed = false;
};
