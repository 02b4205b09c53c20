#pragma once
// The main window's toolbar: eight command buttons and three spaces, each an action named like the
// property that holds it. The window acts on the name of the pressed item.

#include <QToolBar>

class QAction;

class Toolbar_Main : public QToolBar {
    Q_OBJECT
public:
    explicit Toolbar_Main(QWidget* parent = nullptr);

    QAction* DumpButton = nullptr;
    QAction* PauseButton = nullptr;
    QAction* StopButton = nullptr;
    QAction* Separator1 = nullptr;
    QAction* ListsButton = nullptr;
    QAction* AuthenticationButton = nullptr;
    QAction* Separator2 = nullptr;
    QAction* DownloadsButton = nullptr;
    QAction* FlexibleSpace = nullptr;
    QAction* HelpButton = nullptr;
    QAction* PreferencesButton = nullptr;

    // The item of that name, or nullptr.
    QAction* item(const QString& name) const;

Q_SIGNALS:
    // A push button was pressed (spaces cannot be).
    void Pressed(QAction* item);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QAction* addButton(const char* name, const QString& caption, const QIcon& icon);
    QAction* addSpace(const char* name, bool flexible);
};
