// Main windows: creation, numbering and placement; dialogs over a main window; the application icon.
#include "app/Main.h"
#include "app/Startup.h"
#include "common/Failures.h"
#include "common/Texts.h"
#include "common/desktop/WindowPlacement.h"
#include "common/desktop/qvToolboxDesktop.h"
#include "core/desktop/Pictures.h"
#include "ui/main_window/Dlg_Harvelon.h"
#include "ui/review/qvReview.h"

namespace {

// The placed rectangle and the saved bounds use one measure: the frame's top-left corner and the
// window's own size, the same that the main window stores when it closes.
void setOuterBounds(QWidget* window, const QRect& rect) {
    window->resize(rect.size());
    window->move(rect.topLeft());
}

} // namespace

void Main::Document_Create() {
    HarvelonDlg = new Dlg_Harvelon();
    Interface_UpdateWindowMenu(QString());
    Document_SetSize();
    checkedPtr(HarvelonDlg)->show();
    if (Startingup) {
        if (HarvelonDlg) qvReview::Ask_For_Review(HarvelonDlg);
        Startingup = false;
    }
}

void Main::Interface_UpdateWindowMenu(const QString& title) {
    Window_Number += 1;
    // The first window of a run keeps its layout title; later ones are numbered and never reuse a number.
    if (Window_Number > 0 && title.isEmpty())
        checkedPtr(HarvelonDlg)
            ->setWindowTitle(GenericStrings::kUntitled() + ' ' + QString::number(Window_Number));
}

void Main::Document_SetSize() {
    Dlg_Harvelon* window = checkedPtr(HarvelonDlg);
    WindowPlacement::Bounds saved{Prefs_Window_Left, Prefs_Window_Top, Prefs_Window_Width,
                                  Prefs_Window_Height};
    const std::optional<QRect> rect = WindowPlacement::placeMainWindow(
        saved, Startingup, MainWindowCount, window->MinimumWidth(), window->MinimumHeight());
    Prefs_Window_Left = saved.left;
    Prefs_Window_Top = saved.top;
    if (!rect) return;
    setOuterBounds(window, *rect);
    Prefs_Window_Height = saved.height;
    Prefs_Window_Width = saved.width;
}

void Main::ShowDialog(QWidget* window, Dlg_Harvelon* parent, bool modal) {
    guarded(QStringLiteral("[Main] ShowDialog (method)"), [&] {
        ParentWindow = parent;
        QWidget* dialog = checkedPtr(window);
        WindowPlacement::placeOver(dialog, parent);
        if (modal) {
            qvToolbox::Interface_ShowModal(dialog);
        } else {
            dialog->show();
            dialog->raise();
            dialog->activateWindow();
        }
    });
}

void Main::Interface_InitIcons() {
    // Kept as a name: the application object needs no display; the windows resolve it.
    Prefs_AppIcon = Icon_App_128x128().isNull() ? QString() : QStringLiteral("Icon_App_128x128");
}

void Main::RemoveBOM(QWidget* field) {
    // Kept for the text fields that call it; their text stays as typed.
    Q_UNUSED(field)
}
