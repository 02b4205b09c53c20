// When the application asks for a review, and where the review window appears.
#include "ReviewFixture.h"

#include "ui/review/qvReview.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

namespace {

// Each row sets the launch count and the reviewed flag, calls Ask_For_Review and counts how often
// the shower ran. The shower stands in for the real window, so no modal loop starts and the calls
// return at once.
TEST_F(ReviewTest, AsksOnTheFifteenthLaunchAndEveryTwentyFifthUntilReviewed) {
    QList<QWidget*> asked;
    qvReview::setReviewWindowShower([&](QWidget* parent) { asked << parent; });
    QWidget parent;
    // The multiples of 25 are counted from zero, not from the fifteenth launch: 40 is 15 + 25 and
    // does not ask, 50 does. Negative counts pin the arithmetic: -25 leaves no remainder and asks,
    // -15 is not equal to 15 and does not.
    struct Case {
        qint64 launches;
        bool reviewed;
        bool asks;
    } cases[] = {
        {14, false, false}, {15, false, true},  {16, false, false}, {24, false, false},
        {25, false, true},  {40, false, false}, {50, false, true},  {65, false, false},
        {75, false, true},  {100, false, true}, {15, true, false},  {50, true, false},
        {100, true, false}, {-25, false, true}, {-15, false, false},
    };
    for (const Case& c : cases) {
        asked.clear();
        qvReview::LaunchCount = c.launches;
        qvReview::Reviewed = c.reviewed;
        qvReview::Ask_For_Review(&parent);
        EXPECT_EQ(asked.size(), c.asks ? 1 : 0) << c.launches << (c.reviewed ? " reviewed" : "");
        if (c.asks && !asked.isEmpty()) {
            EXPECT_EQ(asked.first(), &parent);
        }
    }
    // The lambda refers to the local list, so it must be dropped before the list goes out of
    // scope.
    qvReview::setReviewWindowShower({});
}

TEST_F(ReviewTest, ThePromptShowsTheWindowModallyCentredAndPutOffKeepsTheTexts) {
    QWidget parent;
    parent.setGeometry(100, 50, 800, 600);
    parent.move(100, 50);
    parent.show();

    // 25th launch: the window comes up centred; the user types and puts it off.
    qvReview::LaunchCount = 25;
    QPoint shownAt;
    bool wasModal = false;
    // Queued before the call because Ask_For_Review blocks in the window's own event loop. The
    // timer fires inside that loop, and its click on Cancel is what lets the call return.
    QTimer::singleShot(0, [&] {
        Dlg_Review* w = window();
        shownAt = w->pos();
        wasModal = w->isModal() && w->isVisible();
        w->ED_Title()->setText(QStringLiteral("Later"));
        w->ED_Review()->setPlainText(QStringLiteral("Will write more."));
        w->PB_Cancel()->click();
    });
    qvReview::Ask_For_Review(&parent);
    EXPECT_TRUE(wasModal) << "Ask_For_Review returns only after the window closed";
    // For a window of 420 by 391: 100 + (800 - 420) / 2 = 290 across, and 50 + (600 - 391) / 2 =
    // 154 down, with the half pixel dropped.
    EXPECT_EQ(shownAt, QPoint(290, 154));
    EXPECT_FALSE(qvReview::Reviewed);

    // 50th launch asks again, with what was typed.
    qvReview::LaunchCount = 50;
    QString title, text;
    QTimer::singleShot(0, [&] {
        Dlg_Review* w = window();
        title = w->ED_Title()->text();
        text = w->ED_Review()->toPlainText();
        w->PB_Cancel()->click();
    });
    qvReview::Ask_For_Review(&parent);
    EXPECT_EQ(title, QStringLiteral("Later"));
    EXPECT_EQ(text, QStringLiteral("Will write more."));
}

// With no parent there is nothing to centre on, so the position set beforehand has to survive. No
// timer closes the dialog here: a modal call would hang the test.
TEST_F(ReviewTest, ShowDialogWithoutParentKeepsThePlaceAndModelessReturnsAtOnce) {
    QWidget dialog;
    dialog.resize(420, 391);
    dialog.move(33, 44);
    qvReview::Show_Dialog(&dialog, nullptr, false);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.pos(), QPoint(33, 44));
}

} // namespace
