#include "ui/review/qvReview.h"

#include "app/WindowPlacement.h"
#include "common/desktop/qvToolboxDesktop.h"
#include "ui/review/Dlg_Review.h"

#include <QScreen>

namespace {
std::function<void(QWidget*)> g_shower;
}

namespace qvReview {

bool IsReviewLaunch(qint64 launchCount, bool reviewed) {
    if (reviewed) return false;
    return launchCount == 15 || launchCount % 25 == 0;
}

void Ask_For_Review(QWidget* window) {
    if (!IsReviewLaunch(LaunchCount, Reviewed)) return;
    if (g_shower) {
        g_shower(window);
        return;
    }
    Show_Dialog(Dlg_Review::instance(), window, true);
}

void Show_Dialog(QWidget* dialog, QWidget* parent, bool modal) {
    if (!dialog) return;
    if (parent) {
        const QRect outer(parent->x(), parent->y(), parent->width(), parent->height());
        QPoint at = WindowPlacement::centredOver(outer, dialog->size());
        // Over a window near a screen edge the centred place can lie off screen; the title bar must stay
        // where the user can grab it.
        if (const QScreen* screen = parent->screen())
            at = WindowPlacement::keptInside(at, dialog->size(), screen->availableGeometry());
        dialog->move(at);
    }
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
