#pragma once
// The support window: the maker's support-chat page in a web view that fills the window. At most one
// exists; the shared-instance accessor returns the open one or builds a new one. The page loads once,
// when the window is built; bringing the window back does not reload it (a chat in progress stays).

#include "ui/info/WebView.h"

#include <QWidget>

#include <memory>

class Dlg_Support_Chat : public QWidget {
public:
    static Dlg_Support_Chat* instance();
    static Dlg_Support_Chat* existing();

    // Shows the window modeless, in front of the others.
    void showInFront();

    IWebView* HTMLViewer1() const { return m_viewer.get(); }

    void Event_Opening();
    void Event_Activated() {}

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    Dlg_Support_Chat();
    std::unique_ptr<IWebView> m_viewer;
};
