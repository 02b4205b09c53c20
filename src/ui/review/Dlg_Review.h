#pragma once
// The rating and review window. At most one exists; the shared-instance accessor returns the open one
// or builds a new one. For now it only thanks the user for the interest and closes with "Not yet"; the
// rating form and its exchange with the maker's server come later.

#include <QDialog>

class QPushButton;

class Dlg_Review : public QDialog {
public:
    static Dlg_Review* instance();
    QPushButton* PB_Cancel() const { return m_cancel; }

private:
    Dlg_Review();
    QPushButton* m_cancel = nullptr;
};
