// The review window without a server: its initial state, keys, the stars, the counter, the anonymous
// box, "Not yet", the rating summary display, and a submission that reaches no server.
#include "ReviewFixture.h"

#include "ui/review/ReviewForm.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <QElapsedTimer>

#include <functional>

namespace {

using Look = Dlg_Review::StarLook;

// Star numbers run from 1 to 5, so list index 0 holds star 1. Taking the whole row at once lets
// one comparison also catch a star that changed when it should not have.
QList<Look> looks(const Dlg_Review& w) {
    QList<Look> out;
    for (int n = 1; n <= 5; ++n) out << w.starLook(n);
    return out;
}

// Focus and key tests need an active window, because hasFocus() and focusWidget() report nothing
// useful without one. A failed ASSERT returns from this helper only; the calling test carries on
// after it.
void showActive(Dlg_Review* w) {
    w->show();
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
}

// What Base64 of text looks like on its settings line.
QByteArray settingsLine(const char* key, const QString& text) {
    // The key carries its own "=", then a tab and the encoded UTF-8 follow, so "Handy" under
    // "Review_Title=" ends in SGFuZHk=. Base64 holds no line break, which keeps a review of
    // several lines on one settings line.
    return QByteArray(key) + "\t" + text.toUtf8().toBase64();
}

TEST_F(ReviewTest, ANewWindowStartsWithNoScoreEmptyFieldsAndThePlaceholderSummary) {
    Dlg_Review* w = window();
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Write a Review"));
    EXPECT_EQ(w->size(), QSize(420, 391));
    EXPECT_EQ(w->minimumSize(), w->maximumSize()) << "not resizable";
    EXPECT_FALSE(w->windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(w->windowFlags() & Qt::WindowMinMaxButtonsHint);

    EXPECT_FALSE(w->PB_Submit()->isEnabled());
    EXPECT_TRUE(w->PB_Cancel()->isEnabled());
    EXPECT_FALSE(w->CK_Anonymous()->isChecked());
    EXPECT_EQ(w->Status_FinalRating, 0);
    EXPECT_EQ(looks(*w), QList<Look>(5, Look::Off));
    for (QLineEdit* field : {w->ED_Title(), w->ED_Name(), w->ED_Email()}) EXPECT_TRUE(field->text().isEmpty());
    EXPECT_TRUE(w->ED_Review()->toPlainText().isEmpty());
    EXPECT_EQ(w->ED_Title()->placeholderText(), QStringLiteral("Title"));
    EXPECT_EQ(w->ED_Name()->placeholderText(), QStringLiteral("Name"));
    EXPECT_EQ(w->ED_Email()->placeholderText(), QStringLiteral("E-mail Address"));
    EXPECT_EQ(w->ST_Rating()->text(), QStringLiteral("5.0 ★★★★★"));
    EXPECT_EQ(w->ST_RatingCount()->text(), QStringLiteral("1 rating"));
    EXPECT_EQ(w->CharCountMarkup(), ReviewForm::CharCountMarkup(0)) << "the full count from the start";

    // The buttons are sized from their captions and keep the right margin and the gap between them.
    for (QPushButton* b : {w->PB_Submit(), w->PB_Cancel()}) {
        EXPECT_GE(b->width(), 100);
        EXPECT_EQ(b->y(), 339);
        EXPECT_EQ(b->height(), 20);
    }
    // The window is 420 wide, so a right edge at 400 leaves a margin of 20. Positions are checked
    // relative to each other because the widths follow the captions: a Submit button 100 wide
    // starts at 300, and Cancel must then end at 279.
    EXPECT_EQ(w->PB_Submit()->x() + w->PB_Submit()->width(), 400);
    EXPECT_EQ(w->PB_Cancel()->x() + w->PB_Cancel()->width(), w->PB_Submit()->x() - 21);
}

TEST_F(ReviewTest, WithoutNetworkThePlaceholderSummaryStaysAndTheFormWorks) {
    Dlg_Review* w = window();
    // The spy is attached before the wait so that the end of the query is counted. The 20 seconds
    // are only an upper bound; wait() returns as soon as the signal arrives.
    QSignalSpy done(w->GetRatingData(), &QNetworkAccessManager::finished);
    ASSERT_TRUE(done.wait(20000)) << "the rating query ends with a refused connection";
    // Anything queued by the end of the query runs here, before the labels are read, so a late
    // change to them would show.
    QCoreApplication::processEvents();
    EXPECT_EQ(w->ST_Rating()->text(), QStringLiteral("5.0 ★★★★★"));
    EXPECT_EQ(w->ST_RatingCount()->text(), QStringLiteral("1 rating"));
    w->CV_Star_MouseDown(3);
    EXPECT_TRUE(w->PB_Submit()->isEnabled());
}

TEST_F(ReviewTest, TheSummaryReplyReplacesThePlaceholders) {
    Dlg_Review* w = window();
    // The reply is handed straight to the handler, so no network is involved. The body is the
    // average and the number of ratings, split by a semicolon: 4.26 is shown rounded to 4.3 with
    // four filled stars, and 12 becomes the count.
    w->GetRatingData_ContentReceived(QString(), 200, QStringLiteral("4.26;12"));
    EXPECT_EQ(w->ST_Rating()->text(), QStringLiteral("4.3 ★★★★☆"));
    EXPECT_EQ(w->ST_RatingCount()->text(), QStringLiteral("12 reviews"));
    // A server error does not leave the 4.3 and 12 from the reply before it on screen; it puts the
    // empty row in their place. A query that gets no reply behaves differently and leaves the
    // placeholders alone.
    w->GetRatingData_ContentReceived(QString(), 500, QStringLiteral("<html>Server error</html>"));
    EXPECT_EQ(w->ST_Rating()->text(), QStringLiteral("☆☆☆☆☆"));
    EXPECT_EQ(w->ST_RatingCount()->text(), QStringLiteral("No Reviews"));
}

TEST_F(ReviewTest, PointerPreviewsAScoreUntilAClickChoosesOne) {
    Dlg_Review* w = window();
    showActive(w);
    // Events are processed after each move so that whatever the pointer triggers has reached the
    // stars before their looks are read.
    auto hover = [&](int n) {
        QTest::mouseMove(w->CV_Star(n), QPoint(11, 11));
        QCoreApplication::processEvents();
    };
    hover(3);
    EXPECT_EQ(looks(*w), (QList<Look>{Look::Preview, Look::Preview, Look::Preview, Look::Off, Look::Off}));
    // Going from star 3 back to star 1 must also clear stars 2 and 3, so a preview has to set the
    // whole row and not just add to it.
    hover(1);
    EXPECT_EQ(looks(*w), (QList<Look>{Look::Preview, Look::Off, Look::Off, Look::Off, Look::Off}));
    QTest::mouseMove(w->ED_Review(), QPoint(50, 50)); // off the row: the preview stays
    QCoreApplication::processEvents();
    // The previewed score is kept apart from Status_FinalRating. Only a chosen score enables
    // Submit, so a preview of 1 leaves the button disabled.
    EXPECT_EQ(w->Status_PreSelected_Rating, 1);
    EXPECT_FALSE(w->PB_Submit()->isEnabled());

    QTest::mouseClick(w->CV_Star(4), Qt::LeftButton, {}, QPoint(11, 11));
    EXPECT_EQ(w->Status_FinalRating, 4);
    EXPECT_EQ(looks(*w), (QList<Look>{Look::On, Look::On, Look::On, Look::On, Look::Off}));
    EXPECT_TRUE(w->PB_Submit()->isEnabled());
    hover(2);
    EXPECT_EQ(looks(*w), (QList<Look>{Look::On, Look::On, Look::On, Look::On, Look::Off})) << "no change";
    // A later click may lower the score: going from 4 to 2 turns stars 3 and 4 off again, and
    // Submit stays enabled.
    QTest::mouseClick(w->CV_Star(2), Qt::LeftButton, {}, QPoint(11, 11));
    EXPECT_EQ(looks(*w), (QList<Look>{Look::On, Look::On, Look::Off, Look::Off, Look::Off}));
    EXPECT_TRUE(w->PB_Submit()->isEnabled());

    // The stars take no keyboard focus.
    for (int n = 1; n <= 5; ++n) EXPECT_EQ(w->CV_Star(n)->focusPolicy(), Qt::NoFocus);
}

TEST_F(ReviewTest, CounterFollowsTypingAndNothingIsCut) {
    Dlg_Review* w = window();
    showActive(w);
    w->ED_Review()->setFocus();
    // The text starts two characters short of 1024, where the counter reaches zero. Each key typed
    // below then crosses one step: 1023 leaves 1, and 1024 leaves 0.
    w->ED_Review()->setPlainText(QString(1022, QLatin1Char('a')));
    QTest::keyClicks(w->ED_Review(), QStringLiteral("b"));
    EXPECT_EQ(w->CharCountMarkup(), ReviewForm::CharCountMarkup(1023));
    EXPECT_TRUE(w->GL_CharCount()->text().contains(QLatin1String(">1<")));
    QTest::keyClicks(w->ED_Review(), QStringLiteral("c"));
    EXPECT_TRUE(w->CharCountMarkup().contains(QLatin1String("#C83400\" face=\"Arial, Helvetica, Verdana\" size=\"11\">0<")));
    // Six more letters make 1030, which is 6 past the limit. The box still accepts them, and the
    // counter goes negative instead of stopping at 0.
    QTest::keyClicks(w->ED_Review(), QStringLiteral("defghi"));
    EXPECT_EQ(w->ED_Review()->toPlainText().size(), 1030);
    EXPECT_TRUE(w->CharCountMarkup().contains(QLatin1String(">-6<")));
    w->ED_Review()->selectAll();
    QTest::keyClick(w->ED_Review(), Qt::Key_Delete);
    EXPECT_EQ(w->CharCountMarkup(), ReviewForm::CharCountMarkup(0));
    EXPECT_FALSE(w->PB_Submit()->isEnabled()) << "the score alone enables Submit";
}

TEST_F(ReviewTest, TheCounterCountsCharactersOutsideTheBasicPlaneOnceThroughEveryEdit) {
    // The stored text must be set before the window opens, since the window fills its fields from
    // it. It has 8 UTF-16 units but counts as 7 characters.
    qvReview::Review_Text = QStringLiteral("Great 😀");
    Dlg_Review* w = window();
    showActive(w);
    QPlainTextEdit* box = w->ED_Review();
    box->setFocus();
    // Each step edits the review; the counter then counts what the box holds, a pair of units once.
    const struct {
        const char* step;
        // The edits run in order on the same box, and each starts from the text the one before it
        // left. Moving or removing a step changes what the later ones work on.
        std::function<void()> edit;
    } steps[] = {
        {"restored", [] {}},
        {"typed at the end",
         [&] {
             box->moveCursor(QTextCursor::End);
             QTest::keyClicks(box, QStringLiteral(" tool"));
         }},
        {"removed by Backspace",
         [&] {
             // Five presses take away " tool" and the sixth takes the emoji, both units at once.
             // What remains is "Great ", 6 characters.
             for (int i = 0; i < 6; ++i)
                 QTest::keyClick(box, Qt::Key_Backspace);
         }},
        {"a pair typed",
         [&] {
             // One key event carries both units, as a keyboard's or an input method's does.
             QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QStringLiteral("🎉"));
             QApplication::sendEvent(box, &press);
         }},
        {"a pair deleted", [&] { QTest::keyClick(box, Qt::Key_Backspace); }},
        {"replaced by plain text", [&] { box->setPlainText(QStringLiteral("plain\ntext")); }},
        {"plain typing after it", [&] { QTest::keyClicks(box, QStringLiteral("abc")); }},
        {"pasted over a selection",
         [&] {
             box->selectAll();
             // The new text has 7 units and 5 characters: x, an emoji, the line break, an emoji
             // and y.
             box->insertPlainText(QStringLiteral("x😀\n😀y"));
         }},
        {"a pair deleted from the middle",
         [&] {
             QTextCursor c = box->textCursor();
             // Cursor positions count UTF-16 units, so 1 to 3 spans exactly the first emoji.
             // Removing it leaves 5 units and 4 characters.
             c.setPosition(1);
             c.setPosition(3, QTextCursor::KeepAnchor);
             c.removeSelectedText();
         }},
        {"emptied",
         [&] {
             box->selectAll();
             QTest::keyClick(box, Qt::Key_Delete);
         }},
    };
    for (const auto& s : steps) {
        s.edit();
        // The expected count is worked out afresh from the whole text after each edit, so an error
        // carried over from an earlier step shows up at the step that caused it.
        EXPECT_EQ(w->CharCountMarkup(),
                  ReviewForm::CharCountMarkup(ReviewForm::CharacterCount(box->toPlainText())))
            << s.step << ": " << box->toPlainText().toStdString();
    }
    EXPECT_EQ(w->CharCountMarkup(), ReviewForm::CharCountMarkup(0));
}

TEST_F(ReviewTest, AnonymousScoringDisablesNameAndEmailAndKeepsTheirTexts) {
    Dlg_Review* w = window();
    showActive(w);
    w->ED_Name()->setText(QStringLiteral("Ann"));
    w->ED_Email()->setText(QStringLiteral("ann@example.org"));
    // Focus starts in the title, so finding it in the name field at the end proves that clearing
    // the box moved it there.
    w->ED_Title()->setFocus();
    QTest::mouseClick(w->CK_Anonymous(), Qt::LeftButton, {}, QPoint(6, 10));
    ASSERT_TRUE(w->CK_Anonymous()->isChecked());
    EXPECT_FALSE(w->ED_Name()->isEnabled());
    EXPECT_FALSE(w->ED_Email()->isEnabled());
    QTest::mouseClick(w->CK_Anonymous(), Qt::LeftButton, {}, QPoint(6, 10));
    EXPECT_TRUE(w->ED_Name()->isEnabled());
    EXPECT_TRUE(w->ED_Email()->isEnabled());
    EXPECT_TRUE(w->ED_Name()->hasFocus());
    EXPECT_EQ(w->ED_Name()->text(), QStringLiteral("Ann"));
    EXPECT_EQ(w->ED_Email()->text(), QStringLiteral("ann@example.org"));
}

TEST_F(ReviewTest, TabMovesThroughTheFormAndNeverEntersATab) {
    Dlg_Review* w = window();
    showActive(w);
    w->ED_Title()->setFocus();
    // The expected path begins after the title, which has the focus first. Cancel comes before
    // Submit, and the anonymous box comes before the two fields it controls.
    const QList<QWidget*> order{w->ED_Review(), w->PB_Cancel(), w->PB_Submit(), w->CK_Anonymous(),
                                w->ED_Name(),   w->ED_Email()};
    w->CV_Star_MouseDown(5); // Submit takes the focus only while enabled
    for (QWidget* next : order) {
        // The key goes to whichever widget has the focus, so each step continues from where the
        // last one ended. The first Tab lands in the review, a text box that could otherwise take
        // the next one as input.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), next) << next->objectName().toStdString();
    }
    EXPECT_FALSE(w->ED_Review()->toPlainText().contains(QLatin1Char('\t')));
}

TEST_F(ReviewTest, ReturnSubmitsOnlyWhileEnabledAndMakesNewLinesInTheReview) {
    Dlg_Review* w = window();
    showActive(w);
    w->ED_Title()->setFocus();
    // No score has been chosen, so Submit is disabled and Return must do nothing. An attempt to
    // send would have closed the window or raised an alert.
    QTest::keyClick(w->ED_Title(), Qt::Key_Return);
    EXPECT_FALSE(w->isClosed());
    EXPECT_TRUE(alerts->alerts().isEmpty()) << "nothing was sent";
    w->ED_Review()->setFocus();
    QTest::keyClicks(w->ED_Review(), QStringLiteral("a"));
    QTest::keyClick(w->ED_Review(), Qt::Key_Return);
    QTest::keyClicks(w->ED_Review(), QStringLiteral("b"));
    EXPECT_EQ(w->ED_Review()->toPlainText(), QStringLiteral("a\nb"));
    EXPECT_FALSE(w->isClosed());
}

TEST_F(ReviewTest, NotYetEscapeAndAWindowSystemCloseKeepTitleAndReviewForTheNextOpening) {
    // Failure messages print the way as a number: 0 is the button, 1 is Escape and 2 is a close
    // request from the window system.
    enum Way { NotYet, Escape, WindowSystem };
    for (const Way way : {NotYet, Escape, WindowSystem}) {
        // The previous pass stored its texts here. Without clearing them, the next window would
        // open already filled and could hide a close that saves nothing.
        qvReview::Review_Title.clear();
        qvReview::Review_Text.clear();
        Dlg_Review* w = window();
        showActive(w);
        w->ED_Title()->setText(QStringLiteral("Handy"));
        w->ED_Review()->setPlainText(QStringLiteral("Saves whole sites.\nÜberall."));
        w->ED_Name()->setText(QStringLiteral("Ann"));
        w->CK_Anonymous()->setChecked(true);
        // With a score chosen, Submit is enabled, so this also shows that closing does not send a
        // review that is ready to go.
        w->CV_Star_MouseDown(4);
        if (way == Escape) QTest::keyClick(w->ED_Title(), Qt::Key_Escape);
        else if (way == WindowSystem) w->close();
        else QTest::mouseClick(w->PB_Cancel(), Qt::LeftButton);
        EXPECT_TRUE(w->isClosed()) << way;
        EXPECT_FALSE(w->isVisible());
        EXPECT_TRUE(alerts->alerts().isEmpty()) << "nothing was sent";
        EXPECT_FALSE(qvReview::Reviewed);
        const QByteArray settings = savedSettings();
        EXPECT_TRUE(settings.contains(settingsLine("Review_Title=", QStringLiteral("Handy")))) << way;
        EXPECT_TRUE(settings.contains(settingsLine("Review_Text=", QStringLiteral("Saves whole sites.\nÜberall."))));
        EXPECT_TRUE(settings.contains("Reviewed=\t0"));

        // The closed window may still exist at this point, because its deletion is deferred. It
        // must not be returned even so.
        Dlg_Review* next = window();
        EXPECT_NE(next, w) << "a closed window is not handed out again";
        EXPECT_EQ(next->ED_Title()->text(), QStringLiteral("Handy"));
        EXPECT_EQ(next->ED_Review()->toPlainText(), QStringLiteral("Saves whole sites.\nÜberall."));
        // The first line has 18 characters, the line break counts as one and "Überall." has 8,
        // which makes 27. The Ü counts once although it takes two bytes in UTF-8.
        EXPECT_EQ(next->CharCountMarkup(), ReviewForm::CharCountMarkup(27));
        // Only the title and review come back. Score, name and the anonymous choice were all set
        // before closing, so their empty state here shows they are dropped.
        EXPECT_EQ(next->Status_FinalRating, 0);
        EXPECT_TRUE(next->ED_Name()->text().isEmpty());
        EXPECT_FALSE(next->CK_Anonymous()->isChecked());
        EXPECT_TRUE(next->ED_Name()->isEnabled());
        delete next;
        // The first window's deferred deletion is forced now, so that the next pass starts with
        // neither window left over.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(ReviewTest, LongTitlesAndReviewsAreNeverCut) {
    // A QLineEdit holds 32767 characters unless told otherwise, so 40000 would be cut if that
    // default were in force.
    qvReview::Review_Title = QString(40000, QLatin1Char('t'));
    qvReview::Review_Text = QString(5000, QLatin1Char('r'));
    Dlg_Review* w = window();
    EXPECT_EQ(w->ED_Title()->text().size(), 40000);
    EXPECT_EQ(w->CharCountMarkup(), ReviewForm::CharCountMarkup(5000));
    // Closing writes the fields back to the stored values, so the lengths are checked on the way
    // out as well as on the way in.
    w->PB_Cancel_Pressed();
    EXPECT_EQ(qvReview::Review_Title.size(), 40000);
    EXPECT_EQ(qvReview::Review_Text.size(), 5000);
}

TEST_F(ReviewTest, TheOpenWindowIsSharedUntilItCloses) {
    Dlg_Review* w = window();
    w->CV_Star_MouseDown(2);
    EXPECT_EQ(Dlg_Review::instance(), w);
    EXPECT_EQ(Dlg_Review::instance()->Status_FinalRating, 2);
    w->PB_Cancel_Pressed();
    // Deferred deletion normally waits for the event loop; sending those events by hand makes it
    // happen now. After this, w points to a deleted window and must not be used.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(opened.isNull()) << "a closed window deletes itself";
}

TEST_F(ReviewTest, ASubmissionThatReachesNoServerKeepsTheWindowAndEverythingTyped) {
    Dlg_Review* w = window();
    w->ED_Title()->setText(QStringLiteral("Great"));
    w->ED_Review()->setPlainText(QStringLiteral("Works offline."));
    w->ED_Email()->setText(QStringLiteral("ann@example.org"));
    w->CV_Star_MouseDown(5);
    // The call returns only once the exchange has ended, so the alert can be checked straight away
    // without waiting.
    w->PB_Submit_Pressed();

    // An ASSERT is needed here because first() on an empty list is invalid.
    ASSERT_EQ(alerts->alerts().size(), 1);
    const qvToolbox::AlertRequest& a = alerts->alerts().first();
    EXPECT_EQ(a.icon, qvToolbox::kAlertIconStop);
    EXPECT_EQ(a.title, QStringLiteral("Error"));
    EXPECT_EQ(a.message, QStringLiteral("Unable to post review. Please try again later."));
    EXPECT_TRUE(a.explanation.isEmpty());
    EXPECT_EQ(a.actionCaption, QStringLiteral("OK"));
    EXPECT_FALSE(a.showCancel || a.showAlt);
    EXPECT_TRUE(a.beep);
    EXPECT_EQ(beeps, 1);

    EXPECT_FALSE(w->isClosed());
    EXPECT_FALSE(w->isSending());
    EXPECT_TRUE(w->PB_Submit()->isEnabled()) << "the user can try again";
    EXPECT_EQ(w->Status_FinalRating, 5);
    EXPECT_EQ(w->ED_Title()->text(), QStringLiteral("Great"));
    EXPECT_EQ(w->ED_Review()->toPlainText(), QStringLiteral("Works offline."));
    EXPECT_EQ(w->ED_Email()->text(), QStringLiteral("ann@example.org"));
    EXPECT_FALSE(qvReview::Reviewed);
    EXPECT_TRUE(qvReview::Review_Title.isEmpty()) << "nothing stored until the window closes";
    EXPECT_TRUE(savedSettings().isEmpty()) << "nothing saved";
}

TEST_F(ReviewTest, WhileSendingTheWindowCannotBeSubmittedAgainNorClosedAndATimeOutKeepsIt) {
    // A server that takes the connection and never says a word.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    QList<QTcpSocket*> held;
    QObject::connect(&silent, &QTcpServer::newConnection, [&] {
        while (QTcpSocket* s = silent.nextPendingConnection()) held << s;
    });
    // The address must be set before the window opens, since opening it starts the rating query.
    // The https handshake gets no answer from this server, so the exchange hangs until its time
    // limit.
    MakerServer::setAddress(QStringLiteral("https://127.0.0.1:%1").arg(silent.serverPort()));
    ReviewConnection::setSubmissionTimeout(std::chrono::milliseconds(1500));

    Dlg_Review* w = window();
    w->ED_Title()->setText(QStringLiteral("Slow"));
    w->CV_Star_MouseDown(3);
    bool sendingSeen = false, submitDisabled = false, stayedOpen = false;
    // Submitting blocks in PB_Submit_Pressed() but still runs events, so this fires 300 ms into
    // the 1500 ms limit. The results go into the flags and are checked after the call returns,
    // while the captured locals are still alive.
    QTimer::singleShot(300, [&] {
        sendingSeen = w->isSending();
        submitDisabled = !w->PB_Submit()->isEnabled();
        w->reject(); // Escape or the window system's close request
        w->PB_Cancel_Pressed();
        w->PB_Submit_Pressed();
        stayedOpen = !w->isClosed();
    });
    QElapsedTimer clock;
    clock.start();
    w->PB_Submit_Pressed();
    // The bound sits below the 1500 ms limit to allow for timer tolerance, yet well above the time
    // an immediate failure would take.
    EXPECT_GE(clock.elapsed(), 1000) << "the exchange waited for its time limit";
    EXPECT_TRUE(sendingSeen);
    EXPECT_TRUE(submitDisabled);
    EXPECT_TRUE(stayedOpen);
    // A second submission from the timer would have opened a third connection.
    EXPECT_EQ(held.size(), 2) << "the rating query and one submission";

    ASSERT_EQ(alerts->alerts().size(), 1);
    EXPECT_EQ(alerts->alerts().first().message, QStringLiteral("Unable to post review. Please try again later."));
    // The close requests made while sending were refused and not merely postponed, so the window
    // is still open after the time limit has passed.
    EXPECT_FALSE(w->isClosed());
    EXPECT_TRUE(w->PB_Submit()->isEnabled());
    EXPECT_EQ(w->ED_Title()->text(), QStringLiteral("Slow"));
    EXPECT_TRUE(savedSettings().isEmpty());
    // The sockets belong to the server as its children. Deleting them while it still exists takes
    // them off its list, so its destructor does not delete them again.
    qDeleteAll(held);
}

} // namespace
