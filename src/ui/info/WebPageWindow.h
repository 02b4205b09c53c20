#pragma once
// The window of the news and licence-agreement pages: a web view over most of it and, along the
// bottom, the application icon, the product name, the running version, a wheel that turns until the
// first page has loaded, and a Close button. The page loads again at every activation of the window.
// Every caller creates a new window; it deletes itself when closed.

#include "ui/info/WebView.h"

#include <QDialog>
#include <QString>
#include <QUrl>

#include <memory>

class PaintCanvas;
class QLabel;
class QPushButton;

class WebPageWindow : public QDialog {
    Q_OBJECT
public:
    IWebView* HTML_Viewer() const { return m_viewer.get(); }
    QPushButton* PB_Close() const { return m_close; }
    QWidget* Progress_Wheel() const { return m_wheel; }
    PaintCanvas* Canvas1() const { return m_icon; }
    QLabel* StaticText7() const { return m_name; }
    QLabel* StaticText4() const { return m_version; }

    QString mSKU;

    // The page this window shows.
    virtual QUrl pageAddress() const = 0;

    // Non-blocking show (returns at once) and modal show (returns when the window has closed); both
    // without a parent window.
    void ShowWindow();
    void ShowModal();

    void Event_Activated();
    void HTML_Viewer_DocumentComplete();
    void PB_Close_Pressed();

protected:
    WebPageWindow(const QString& objectName, const QString& title, const QString& sku);
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void StaticText4_Opening();
    void addEditHandlers();

    std::unique_ptr<IWebView> m_viewer;
    QPushButton* m_close = nullptr;
    QWidget* m_wheel = nullptr;
    PaintCanvas* m_icon = nullptr;
    QLabel* m_name = nullptr;
    QLabel* m_version = nullptr;
};

// The version line of the information windows: the long version text, " 64bit", and " (SandBoxed)"
// when the application runs in the system's sandbox.
QString infoVersionLine();
// The application icon, or the fallback icon when there is none.
const QIcon& infoAppIcon();
// Registers the edit commands of a web view for its window (acting while the view has the focus).
void addWebViewEditHandlers(QWidget* window, IWebView* view);
