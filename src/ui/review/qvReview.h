#pragma once
// When to ask the user for a rating and a review: on the 15th launch and on every launch that is a
// multiple of 25, until a review has been accepted. The review state itself (LaunchCount, Reviewed and
// the saved texts) is declared with the application object.

#include "app/Main.h"

#include <functional>

class QWidget;

namespace qvReview {

// Whether a launch with this count asks (the user has not yet sent a review).
bool IsReviewLaunch(qint64 launchCount, bool reviewed);
// Shows the review window modally over window when this launch is one that asks.
void Ask_For_Review(QWidget* window);
// Centres dialog over parent (when given) and shows it, modal or not.
void Show_Dialog(QWidget* dialog, QWidget* parent, bool modal);

// Replaces what showing the review window does (for tests); an empty function restores the window.
void setReviewWindowShower(std::function<void(QWidget* parent)> shower);

} // namespace qvReview
