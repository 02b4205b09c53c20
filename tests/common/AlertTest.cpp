/*
 * Checks an alert from the icon code passed in to the number handed back, mostly without running a
 * modal dialog. A presenter lambda takes the place of the modal run: it gets the built dialog, may
 * inspect it, and returns the button that counts as pressed, which Interface_ShowAlert turns into
 * 1 for action, 2 for alternate and 0 for cancel or no button. The fixture swaps presenter and
 * beeper and puts them back after the test. One test keeps the default presenter and clicks a real
 * box, and the last one lets ScopedAlertAnswer supply queued answers and record the alerts.
 */
#include "common/desktop/qvToolboxDesktop.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

using namespace qvToolbox;

namespace {

// Installs a presenter for one test and restores the previous one (and the beep) afterwards.
class AlertTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The lambda holds this, so TearDown has to put the old beeper back before the fixture
        // object is gone.
        m_previousBeeper = setAlertBeeper([this] { events.append("beep"); });
    }
    void TearDown() override {
        // Without a call to present(), m_previousPresenter is still default-made, and installing
        // it would replace a presenter the test never changed.
        if (m_presented) setAlertPresenter(std::move(m_previousPresenter));
        setAlertBeeper(std::move(m_previousBeeper));
    }
    void present(AlertPresenter p) {
        AlertPresenter previous = setAlertPresenter(std::move(p));
        // Only the first call meets the presenter from before the test. From the second call on,
        // as in the loops below, previous is the lambda of the last round, whose captured locals
        // no longer exist by TearDown.
        if (!m_presented) m_previousPresenter = std::move(previous);
        m_presented = true;
    }
    qint64 show(qint64 icon, bool showCancel, bool showAlt, bool beep = false, QWidget* parent = nullptr) {
        return Interface_ShowAlert(icon, "Title", "Message", "Explanation", "OK", "Cancel", "Other",
                                   showCancel, showAlt, parent, beep);
    }
    QStringList events;

private:
    AlertPresenter m_previousPresenter;
    bool m_presented = false;
    std::function<void()> m_previousBeeper;
};

TEST_F(AlertTest, IconCodesSelectTheIconKind) {
    // Codes 0 to 3 each have their own kind; 4, 99 and -1 show that a code outside that range
    // gives a box without an icon.
    const QList<std::pair<qint64, QMessageBox::Icon>> cases = {
        {0, QMessageBox::Information}, {1, QMessageBox::Warning}, {2, QMessageBox::Critical},
        {3, QMessageBox::Question},    {4, QMessageBox::NoIcon},  {99, QMessageBox::NoIcon},
        {-1, QMessageBox::NoIcon}};
    for (const auto& [code, kind] : cases) {
        QMessageBox::Icon shown = QMessageBox::NoIcon;
        // Capturing the loop's locals by reference works because the presenter runs inside show(),
        // and the next round installs a new one before showing again.
        present([&](const AlertDialog& d) {
            shown = d.box.icon();
            return d.action;
        });
        show(code, false, false);
        EXPECT_EQ(shown, kind) << code;
    }
}

TEST_F(AlertTest, TheButtonThatEndedTheDialogGivesTheAnswer) {
    struct Case {
        bool showCancel, showAlt;
        int press; // 0 action, 1 cancel, 2 alternate, 3 none
        qint64 expected;
    };
    // Ending without a button gives 0 even where no cancel button was shown, as in the last case.
    const QList<Case> cases = {{true, false, 0, 1}, {true, false, 1, 0},  {true, true, 2, 2},
                               {true, true, 3, 0},  {false, false, 0, 1}, {false, true, 3, 0}};
    for (const auto& c : cases) {
        present([&](const AlertDialog& d) -> QAbstractButton* {
            QAbstractButton* buttons[] = {d.action, d.cancel, d.alternate, nullptr};
            return buttons[c.press];
        });
        EXPECT_EQ(show(2, c.showCancel, c.showAlt), c.expected) << c.press;
    }
}

TEST_F(AlertTest, TextsAreSetAsPassedAndShownAsPlainText) {
    present([&](const AlertDialog& d) {
        EXPECT_EQ(d.box.windowTitle(), "<b>T</b>");
        EXPECT_EQ(d.box.text(), "<a href='x'>remove</a>");
        EXPECT_EQ(d.box.textFormat(), Qt::PlainText);
        // QMessageBox has no getter for the label of its informative text, so the label is found
        // by the object name Qt gives it.
        auto* info = d.box.findChild<QLabel*>("qt_msgbox_informativelabel");
        // An ASSERT would return without a value, which does not compile in a lambda that returns
        // a button; hence EXPECT and the null check.
        EXPECT_TRUE(info);
        if (info) {
            EXPECT_EQ(info->text(), "<img src='y'>");
            EXPECT_EQ(info->textFormat(), Qt::PlainText);
        }
        // Hidden buttons keep their captions; the action button is always there.
        EXPECT_EQ(d.action->text(), "Go");
        EXPECT_EQ(d.cancel->text(), "Stop");
        EXPECT_EQ(d.alternate->text(), "");
        // Children of a window that is not shown report isVisible() as false, so the box has to be
        // up before the three visibility checks.
        d.box.show();
        EXPECT_TRUE(d.action->isVisible());
        EXPECT_FALSE(d.cancel->isVisible());
        EXPECT_FALSE(d.alternate->isVisible());
        // A window is passed in as parent, yet the box has none and blocks the whole application
        // instead of that window.
        EXPECT_EQ(d.box.parentWidget(), nullptr);
        EXPECT_EQ(d.box.windowModality(), Qt::ApplicationModal);
        d.box.hide();
        return d.action;
    });
    QWidget window;
    EXPECT_EQ(Interface_ShowAlert(0, "<b>T</b>", "<a href='x'>remove</a>", "<img src='y'>", "Go", "Stop", "",
                                  false, false, &window, false),
              1);
}

TEST_F(AlertTest, EmptyExplanationStaysEmpty) {
    present([&](const AlertDialog& d) {
        EXPECT_EQ(d.box.informativeText(), "");
        return d.action;
    });
    Interface_ShowAlert(0, "", "Message", "", "OK", "", "", false, false, nullptr, false);
}

TEST_F(AlertTest, BeepSoundsOnceBeforeTheDialogOnlyWhenAsked) {
    present([&](const AlertDialog& d) {
        events.append("shown");
        return d.action;
    });
    show(2, false, false, true);
    EXPECT_EQ(events, QStringList({"beep", "shown"}));
    events.clear();
    show(0, false, false, false);
    EXPECT_EQ(events, QStringList({"shown"}));
}

TEST_F(AlertTest, TheRealDialogRunsModalAndAnswers) {
    // The default presenter: click the alternate button of the modal box once it is up.
    QTimer::singleShot(0, [] {
        // The zero timer fires only once an event loop runs, here the nested loop of the modal
        // box, so the box is already the active modal widget.
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_TRUE(box);
        for (QAbstractButton* b : box->buttons())
            if (b->text() == "Other") b->click();
    });
    // This call blocks until the box ends, so the timer must be set up before it.
    EXPECT_EQ(show(3, true, true), 2);
}

TEST(ScopedAlertAnswer, RecordsAlertsAndAnswersInOrder) {
    // The constructor's answer is used once the queue is empty: the fourth alert below finds no
    // queued answer left and returns 1.
    ScopedAlertAnswer answer(kAlertChoiceAction);
    answer.queue({kAlertChoiceAlternate, kAlertChoiceCancel, kAlertChoiceAlternate});
    EXPECT_EQ(Interface_ShowAlert(3, "t", "m", "e", "a", "c", "x", true, true, nullptr, false), 2);
    EXPECT_EQ(Interface_ShowAlert(3, "t", "m", "e", "a", "c", "x", true, true, nullptr, false), 0);
    // An answer with a hidden button is the dialog ending without one.
    EXPECT_EQ(Interface_ShowAlert(3, "t", "m", "e", "a", "c", "x", true, false, nullptr, false), 0);
    EXPECT_EQ(Interface_ShowAlert(1, "t", "second", "", "a", "", "", false, false, nullptr, true), 1);
    // Stops the test on a wrong count, since last() must not be called on an empty list.
    ASSERT_EQ(answer.alerts().size(), 4);
    EXPECT_EQ(answer.alerts().last().message, "second");
    EXPECT_EQ(answer.alerts().last().icon, 1);
    EXPECT_TRUE(answer.alerts().last().beep);
}

} // namespace
