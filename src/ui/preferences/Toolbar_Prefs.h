#pragma once
// The preferences window's pane selector: five toggle items, one per pane, named like the properties
// that hold them. Only General starts pressed; the window finds the pane by the pressed item's name,
// never by its caption.

#include <QToolBar>

class QAction;
class QActionGroup;

class Toolbar_Prefs : public QToolBar {
    Q_OBJECT
public:
    explicit Toolbar_Prefs(QWidget* parent = nullptr);

    QAction* GeneralButton = nullptr;
    QAction* FilesButton = nullptr;
    QAction* DownloadButton = nullptr;
    QAction* SkipButton = nullptr;
    QAction* NetworkButton = nullptr;

    // The item of that name, or nullptr.
    QAction* item(const QString& name) const;

Q_SIGNALS:
    void Pressed(QAction* item);

protected:
    // The items carry no tooltip; Qt would otherwise show the caption as one.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Constructor();
    QAction* addButton(const char* name, const QString& caption, const QIcon& icon, bool pressed);
    QActionGroup* m_group = nullptr;
};
