/*
 * Keeps a process-wide pointer to the Main constructed last and clears it when that object is
 * destroyed.
 */
#include "app/core/Main.h"

namespace {
Main* g_app = nullptr;
}

namespace qvReview {
qint64 LaunchCount = 0;
bool Reviewed = false;
QString Review_Title;
QString Review_Text;
}  // namespace qvReview

Main::Main() {
    WindowPtr.append(nullptr);
    g_app = this;
}

Main::~Main() {
    if (g_app == this) g_app = nullptr;
}

Main* App() { return g_app; }
