#pragma once
// The lists window's toolbar: New, Edit, Delete, a separator and Duplicate, each an action named like
// the property that holds it. The window acts on the name of the pressed item.

#include <QToolBar>

class QAction;

class Toolbar_Lists : public QToolBar {
    Q_OBJECT
public:
    explicit Toolbar_Lists(QWidget* parent = nullptr);

    QAction* NewButton = nullptr;
    QAction* EditButton = nullptr;
    QAction* DeleteButton = nullptr;
    QAction* Separator1 = nullptr;
    QAction* DuplicateButton = nullptr;

    // The item of that name, or nullptr.
    QAction* item(const QString& name) const;

Q_SIGNALS:
    // A push button was pressed (the separator cannot be).
    void Pressed(QAction* item);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Constructor();
    QAction* addButton(const char* name, const QString& caption, const QIcon& icon);
};
