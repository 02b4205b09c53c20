#pragma once
// What the windows' toolbars share: a fixed bar of items under their captions, each an action named like
// the property that holds it, found by that name, with no tooltips.

#include <QToolBar>

class QAction;

class NamedToolbar : public QToolBar {
    Q_OBJECT
public:
    explicit NamedToolbar(QWidget* parent = nullptr);

    // The item of that name, or nullptr.
    QAction* item(const QString& name) const;

Q_SIGNALS:
    // A push button was pressed (spaces and separators cannot be).
    void Pressed(QAction* item);

protected:
    // The items carry no tooltip; Qt would otherwise show the caption as one.
    bool eventFilter(QObject* watched, QEvent* event) override;
    QAction* addButton(const char* name, const QString& caption, const QIcon& icon);
};
