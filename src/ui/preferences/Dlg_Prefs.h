#pragma once
// The preferences window: one shared instance, reached through instance(), which builds it when none
// is open. It lives only while it is open.

#include <QDialog>

class Dlg_Prefs : public QDialog {
    Q_OBJECT
public:
    // The open preferences window, built now when there is none.
    static Dlg_Prefs* instance();
    // The open preferences window, or nullptr.
    static Dlg_Prefs* existing();

private:
    explicit Dlg_Prefs(QWidget* parent = nullptr);
};
