#pragma once
// The support window: the maker's support-chat page. At most one exists; the shared-instance accessor
// returns the open one or builds a new one. Until the embedded page view arrives, the window offers the
// page as a link that opens in the web browser.

#include <QWidget>

class QLabel;

class Dlg_Support_Chat : public QWidget {
public:
    static Dlg_Support_Chat* instance();
    static Dlg_Support_Chat* existing();

    // Shows the window modeless, in front of the others.
    void showInFront();

    QLabel* HTMLViewer1() const { return m_viewer; }

private:
    Dlg_Support_Chat();
    QLabel* m_viewer = nullptr;
};
