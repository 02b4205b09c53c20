#pragma once
// The news window: what changed in the product between two versions, from the maker's server. Every
// caller creates a new window; it deletes itself when closed. Until the embedded page view arrives, the
// window offers the page as a link that opens in the web browser.

#include <QString>
#include <QWidget>

class QLabel;
class QPushButton;

class Dlg_VersionHistory : public QWidget {
public:
    Dlg_VersionHistory(const QString& title, const QString& sku, const QString& fromVersion,
                       const QString& toVersion, QWidget* parent = nullptr);

    QString mSKU;
    QString mFromVersion;
    QString mToVersion;

    QLabel* HTML_Viewer() const { return m_viewer; }
    QPushButton* PB_Close() const { return m_close; }
    QLabel* StaticText7() const { return m_name; }
    QLabel* StaticText4() const { return m_version; }

    // Shows the window and returns when it has closed.
    void ShowModal();

private:
    QLabel* m_viewer = nullptr;
    QPushButton* m_close = nullptr;
    QLabel* m_icon = nullptr;
    QLabel* m_name = nullptr;
    QLabel* m_version = nullptr;
};
