// The shared progress window: its bar values, the Cancel button's place, the Cancel flag, and that
// reading the flag or closing never brings up a window.
#include "ui/info/Dlg_Progress.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Checks how the shared progress window turns status updates into bar values, moves its Cancel
// button and keeps its Cancel flag. instance() makes the window or returns the one already there,
// so a test's calls act on one window until closeExisting(). TearDown closes it and delivers the
// deferred deletion, which gives the next test a new window with its flag and layout reset.
class ProgressWindowTest : public ::testing::Test {
protected:
    void TearDown() override {
        Dlg_Progress::closeExisting();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

TEST_F(ProgressWindowTest, PercentagesAreRealUncappedAndNeverDivideByZero) {
    // The value is current / total * 100, kept as a fraction: 1 of 3 gives 33.33 and 150 of 100
    // gives 150.
    const struct {
        qint64 total, current;
        double value;
    } cases[] = {
        {200, 50, 25.0}, {3, 1, 100.0 / 3.0}, {100, 150, 150.0}, {1000, 400, 40.0}, {1000, 1000, 100.0},
    };
    for (const auto& c : cases) {
        Dlg_Progress* w = Dlg_Progress::instance();
        // Setting the maximum is the caller's task; UpdateStatus changes only the text and the
        // value.
        w->setMaximumValue(100);
        w->UpdateStatus("Downloading new version...", c.total, c.current);
        EXPECT_DOUBLE_EQ(w->value(), c.value) << c.total << "/" << c.current;
        EXPECT_EQ(w->ST_Status->text(), "Downloading new version...");
        EXPECT_EQ(w->maximumValue(), 100) << "the window never sets the maximum";
    }
    Dlg_Progress* w = Dlg_Progress::instance();
    EXPECT_EQ(w->ProgressBar1->value(), w->ProgressBar1->maximum()) << "150 % fills the bar";
    // A total of zero or an unknown one (-1) leaves the bar where it was.
    w->UpdateStatus("a", 200, 50);
    // The 25 comes from the 50 of 200 just before. Dividing by -1 would give -1000, so such totals
    // skip the value but still change the text.
    for (qint64 total : {0, -1}) {
        w->UpdateStatus("b", total, 10);
        EXPECT_DOUBLE_EQ(w->value(), 25.0) << total;
        EXPECT_EQ(w->ST_Status->text(), "b");
    }
}

TEST_F(ProgressWindowTest, AFreshWindowAndTheOneStepForm) {
    Dlg_Progress* w = Dlg_Progress::instance();
    EXPECT_EQ(w->ST_Status->text(), " ");
    EXPECT_EQ(w->windowTitle(), "Progress");
    EXPECT_EQ(w->size(), QSize(400, 64));
    EXPECT_EQ(w->value(), 0);
    EXPECT_EQ(w->maximumValue(), 0);
    EXPECT_FALSE(w->isCancelled);
    // Without numbers each call adds one to the value, even past the maximum of 0.
    for (int i = 0; i < 3; ++i)
        w->UpdateStatus("step");
    EXPECT_EQ(w->value(), 3);
}

TEST_F(ProgressWindowTest, CancelButtonComesInAndGoesOut) {
    Dlg_Progress* w = Dlg_Progress::instance();
    w->show();
    EXPECT_EQ(w->ProgressBar1->geometry(), QRect(16, 14, 364, 18));
    // The left edge at 422 lies beyond the 400 pixel width.
    EXPECT_EQ(w->PB_Cancel->geometry(), QRect(422, 13, 90, 20)) << "out of sight at first";
    // A second call must not shrink the bar again. The button ends at 290 + 90 = 380, where the
    // full bar ended (16 + 364); the shortened bar ends at 276.
    for (int i = 0; i < 2; ++i) {
        w->ShowCancelButton(true);
        EXPECT_EQ(w->PB_Cancel->geometry(), QRect(290, 13, 90, 20)) << "call " << i;
        EXPECT_EQ(w->ProgressBar1->width(), 260) << "call " << i;
        EXPECT_TRUE(w->PB_Cancel->isVisible());
    }
    w->ShowCancelButton(false);
    EXPECT_FALSE(w->PB_Cancel->isVisible());
    EXPECT_EQ(w->ProgressBar1->width(), 364);
}

TEST_F(ProgressWindowTest, CancelIsAFlagAndAClosedWindowIsNotRevived) {
    Dlg_Progress* w = Dlg_Progress::instance();
    w->show();
    w->ShowCancelButton(true);
    w->UpdateStatus("working", 10, 5);
    int signalled = 0;
    // The lambda refers to a local counter; the connection ends when the window is deleted, before
    // this test returns.
    QObject::connect(w, &Dlg_Progress::cancelled, [&] { ++signalled; });
    QTest::mouseClick(w->PB_Cancel, Qt::LeftButton);
    EXPECT_TRUE(w->isCancelled);
    EXPECT_TRUE(Dlg_Progress::cancelPressed());
    EXPECT_EQ(signalled, 1);
    EXPECT_TRUE(w->isVisible()) << "Cancel leaves the window open";
    EXPECT_EQ(w->ST_Status->text(), "working");
    EXPECT_DOUBLE_EQ(w->value(), 50);

    Dlg_Progress::closeExisting();
    EXPECT_EQ(Dlg_Progress::existing(), nullptr);
    EXPECT_FALSE(Dlg_Progress::cancelPressed()) << "reading the flag creates no window";
    // Closing with no window present must do nothing, and above all not create one.
    Dlg_Progress::closeExisting();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (QWidget* top : QApplication::topLevelWidgets())
        EXPECT_FALSE(qobject_cast<Dlg_Progress*>(top) && top->isVisible());

    Dlg_Progress* next = Dlg_Progress::instance();
    EXPECT_FALSE(next->isCancelled) << "a new window starts uncancelled";
    EXPECT_EQ(next->ProgressBar1->width(), 364);
}

} // namespace
