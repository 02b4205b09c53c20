/*
 * Checks the launch count and review state, then passes the window to the installed shower or,
 * with none set, opens the review dialog modally over it.
 */
#include "ui/review/qvReview.h"

#include "common/desktop/WindowPlacement.h"
#include "common/desktop/qvToolboxDesktop.h"
#include "ui/review/Dlg_Review.h"

namespace {
std::function<void(QWidget*)> g_shower;
}

namespace qvReview {

bool IsReviewLaunch(qint64 launchCount, bool reviewed) {
    if (reviewed) return false;
    // 15, 25 and 50 ask, 30 does not; 0 asks too, since 0 % 25 is 0.
    return launchCount == 15 || launchCount % 25 == 0;
}

void Ask_For_Review(QWidget* window) {
    if (!IsReviewLaunch(LaunchCount, Reviewed)) return;
    // Returns before Dlg_Review::instance() is reached, so a replaced shower never touches the
    // dialog.
    if (g_shower) {
        g_shower(window);
        return;
    }
    Show_Dialog(Dlg_Review::instance(), window, true);
}

void Show_Dialog(QWidget* dialog, QWidget* parent, bool modal) {
    if (!dialog) return;
    WindowPlacement::placeOver(dialog, parent);
    if (!modal) {
        dialog->show();
        return;
    }
    qvToolbox::Interface_ShowModal(dialog);
}

void setReviewWindowShower(std::function<void(QWidget*)> shower) {
    g_shower = std::move(shower);
}

} // namespace qvReview
