#pragma once
// The named address lists window: one shared instance, shown modeless. When it opens it takes the
// application's ParentWindow as the main window whose address box it refreshes after saving its lists.

#include <QDialog>
#include <QPointer>

class Dlg_Harvelon;

class Dlg_Lists : public QDialog {
    Q_OBJECT
public:
    static Dlg_Lists* instance();
    static Dlg_Lists* existing();

    // The main window that was the application's ParentWindow when this window opened.
    QPointer<Dlg_Harvelon> ParentWindow;

protected:
    void showEvent(QShowEvent* event) override;

private:
    explicit Dlg_Lists(QWidget* parent = nullptr);
    bool m_open = false;
};
