// The review window against a local HTTPS stand-in for the maker's server: the rating summary query,
// and submissions that are accepted, refused, time out or meet a certificate the program does not trust.
#include "ReviewFixture.h"

#include "support/MakerTestServer.h"
#include "ui/review/ReviewForm.h"
#include "ui/review/qvReview.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QSignalSpy>
#include <QTest>

namespace {

const QByteArray kSubmit = "/store/add_rating_and_review.php";
const QByteArray kSummary = "/store/get_rating_and_review_data.php";
const QByteArray kTypePrefix = "multipart/form-data; boundary=";

// Runs the real window against a local server. The address is known only once the server has
// started, and both it and the test authorities must be set before a test opens a window, since
// opening one already sends the summary query.
class ReviewServerTest : public ReviewTest {
protected:
    void SetUp() override {
        ReviewTest::SetUp();
        ASSERT_TRUE(server.start());
        MakerServer::setAddress(server.address());
        MakerServer::setTestAuthorities(MakerTestServer::caCertificates());
    }
    void TearDown() override {
        // The authorities are set through a static call and outlive the fixture, so they are
        // cleared to keep later tests from accepting the test certificate.
        MakerServer::setTestAuthorities({});
        ReviewTest::TearDown();
    }

    // A window with a score, a title, a review, a name and an e-mail address.
    Dlg_Review* filledWindow(qint64 score, bool anonymous) {
        Dlg_Review* w = window();
        // The score goes in through the star handler, as a user's click would, rather than by
        // writing the rating field.
        w->CV_Star_MouseDown(score);
        w->ED_Title()->setText(QStringLiteral("Très bien"));
        w->ED_Review()->setPlainText(QStringLiteral("Whole sites, offline.\nRecommended."));
        w->ED_Name()->setText(QStringLiteral("Ann"));
        w->ED_Email()->setText(QStringLiteral("ann@example.org"));
        w->CK_Anonymous()->setChecked(anonymous);
        return w;
    }

    // The boundary of a recorded submission, from its content type.
    static QString boundaryOf(const MakerTestServer::Request& r) {
        const QByteArray type = r.header("Content-Type");
        // Another content type gives an empty string, which the length check on the boundary then
        // catches.
        return type.startsWith(kTypePrefix) ? QString::fromUtf8(type.mid(kTypePrefix.size())) : QString();
    }

    MakerTestServer server;
};

TEST_F(ReviewServerTest, TheSummaryIsAskedForOnceAndShownWhenItComes) {
    // The reply has to be in place before the window opens, because opening it sends the query.
    server.page(kSummary, "3.7;1", "text/plain");
    Dlg_Review* w = window();
    // The reply arrives asynchronously, so this keeps the event loop running until the label
    // changes. Once it has, the rating can be compared directly.
    QTRY_COMPARE_WITH_TIMEOUT(w->ST_RatingCount()->text(), QStringLiteral("1 review"), 20000);
    // The number is shown as sent, while the stars are rounded to whole ones: 3.7 gives four of
    // five.
    EXPECT_EQ(w->ST_Rating()->text(), QStringLiteral("3.7 ★★★★☆"));
    ASSERT_EQ(server.requestsTo(kSummary).size(), 1);
    const MakerTestServer::Request& r = server.requestsTo(kSummary).first();
    EXPECT_EQ(r.method, "GET");
    EXPECT_EQ(r.target, kSummary + "?sku=5");
}

TEST_F(ReviewServerTest, ARedirectedSummaryIsNotFollowedAndReadsAsNoReviews) {
    server.redirect(kSummary, "/elsewhere");
    server.page("/elsewhere", "4.5;100", "text/plain");
    Dlg_Review* w = window();
    QTRY_COMPARE_WITH_TIMEOUT(w->ST_RatingCount()->text(), QStringLiteral("No Reviews"), 20000);
    // Had the redirect been followed, this page would have been hit and its 100 reviews shown.
    EXPECT_EQ(server.hits("/elsewhere"), 0);
}

TEST_F(ReviewServerTest, AnAcceptedReviewThanksSavesMarksReviewedAndEndsThePrompt) {
    server.page(kSubmit, "1", "text/plain");
    Dlg_Review* w = filledWindow(4, true);
    // The click returns only when the exchange is over, so the checks below need no waiting.
    QTest::mouseClick(w->PB_Submit(), Qt::LeftButton);

    // The request: the nine parts, exactly, under the boundary of its content type.
    ASSERT_EQ(server.requestsTo(kSubmit).size(), 1);
    const MakerTestServer::Request& r = server.requestsTo(kSubmit).first();
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.target, kSubmit);
    const QString b = boundaryOf(r);
    ASSERT_EQ(b.size(), 38) << r.header("Content-Type").toStdString();
    // The order of the parts counts, since the whole body is compared byte for byte. Score 4 comes
    // from the star handler, and public is 0 because the anonymous box is ticked.
    const ReviewForm::FormParts expected = {
        {"sku", "5"},
        {"score", "4"},
        {"title", QStringLiteral("Très bien")},
        {"review", QStringLiteral("Whole sites, offline.\nRecommended.")},
        {"language", "US"},
        {"name", "Ann"}, // sent also when scoring anonymously
        {"email", "ann@example.org"},
        {"source", "Harvelon"},
        {"public", "0"},
    };
    // The boundary differs for each submission, so the expected body is built with the one that
    // was received.
    EXPECT_EQ(r.body, ReviewForm::SubmissionBody(expected, b));

    ASSERT_EQ(alerts->alerts().size(), 1);
    const qvToolbox::AlertRequest& a = alerts->alerts().first();
    EXPECT_EQ(a.icon, qvToolbox::kAlertIconNote);
    EXPECT_EQ(a.title, QStringLiteral("Thank You!"));
    EXPECT_EQ(a.message, QStringLiteral("★★★★☆ - Très bien"));
    EXPECT_EQ(a.explanation, QStringLiteral("Whole sites, offline.\nRecommended."));
    EXPECT_EQ(a.actionCaption, QStringLiteral("OK"));
    EXPECT_FALSE(a.beep);
    EXPECT_EQ(beeps, 0);

    EXPECT_TRUE(w->isClosed());
    EXPECT_TRUE(qvReview::Reviewed);
    EXPECT_EQ(qvReview::Review_Title, QStringLiteral("Très bien"));
    const QByteArray settings = savedSettings();
    EXPECT_TRUE(settings.contains("Reviewed=\t1")) << settings.toStdString();
    // The title is stored as Base64 of its UTF-8 bytes, unlike the plain 1 of the reviewed flag.
    EXPECT_TRUE(settings.contains("Review_Title=\t" + QStringLiteral("Très bien").toUtf8().toBase64()));

    QList<QWidget*> asked;
    qvReview::setReviewWindowShower([&](QWidget* parent) { asked << parent; });
    // Both counts are multiples of 25 and would ask if the review had not been marked as done.
    for (const qint64 launch : {75, 100}) {
        qvReview::LaunchCount = launch;
        qvReview::Ask_For_Review(nullptr);
    }
    qvReview::setReviewWindowShower({});
    EXPECT_TRUE(asked.isEmpty());
}

TEST_F(ReviewServerTest, AnyReplyButExactlyOneIsRefusedAndTheTextsComeBackNextTime) {
    // The body must be the single byte 1: a trailing line feed or a leading blank is enough to
    // refuse it.
    struct Case {
        int status;
        QByteArray body;
        bool accepted;
    } cases[] = {
        {200, "1\n", false}, {200, "", false}, {200, "0", false}, {200, " 1", false},
        {500, "<html>Internal Server Error</html>", false},
        {500, "1", true}, // the status is not looked at
    };
    QStringList boundaries;
    for (const Case& c : cases) {
        // The flag is global and an accepted case sets it, so it is reset to keep the cases
        // independent of their order.
        qvReview::Reviewed = false;
        MakerTestServer::Reply reply;
        reply.status = c.status;
        reply.body = c.body;
        server.on(kSubmit, reply);
        // Alerts and beeps pile up over the cases, so each case is measured against the counts
        // before it.
        const int before = alerts->alerts().size();
        const int beepsBefore = beeps;
        Dlg_Review* w = filledWindow(2, false);
        w->PB_Submit_Pressed();

        ASSERT_EQ(alerts->alerts().size(), before + 1) << c.body.toStdString();
        const qvToolbox::AlertRequest& a = alerts->alerts().last();
        const std::string label = std::to_string(c.status) + " " + c.body.toStdString();
        EXPECT_EQ(qvReview::Reviewed, c.accepted) << label;
        EXPECT_EQ(a.icon, c.accepted ? qvToolbox::kAlertIconNote : qvToolbox::kAlertIconStop) << label;
        if (!c.accepted) {
            EXPECT_EQ(a.message, QStringLiteral("Unable to post review. Please try again later.")) << label;
            EXPECT_EQ(beeps, beepsBefore + 1) << label;
        }
        // A refusal closes the window just as success does, because the server did answer. Only
        // the flag, the alert and the beep tell the two apart.
        EXPECT_TRUE(w->isClosed()) << label;
        EXPECT_TRUE(savedSettings().contains(c.accepted ? "Reviewed=\t1" : "Reviewed=\t0")) << label;
        const MakerTestServer::Request& r = server.requestsTo(kSubmit).last();
        EXPECT_TRUE(r.body.contains("name=\"public\"\r\n\r\n1\r\n")) << "not anonymous";
        boundaries << boundaryOf(r);

        // The texts typed into the closed window must be carried over to the next one, after a
        // refusal as well as after success.
        Dlg_Review* next = window();
        EXPECT_EQ(next->ED_Title()->text(), QStringLiteral("Très bien")) << label;
        EXPECT_EQ(next->ED_Review()->toPlainText(), QStringLiteral("Whole sites, offline.\nRecommended."));
        delete next;
        // Deferred deletions wait for an event loop, and the test body does not run one here, so
        // they are delivered by hand before the next case.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // One repeated boundary would shrink the list below the number of cases.
    boundaries.removeDuplicates();
    EXPECT_EQ(boundaries.size(), int(std::size(cases))) << "a fresh boundary for every submission";
}

TEST_F(ReviewServerTest, ASilentServerTimesOutAndTheWindowStaysWithEverythingTyped) {
    MakerTestServer::Reply silent;
    silent.silent = true;
    server.on(kSubmit, silent);
    // Shortened so that the wait for a reply that does not come ends after a second and a half.
    ReviewConnection::setSubmissionTimeout(std::chrono::milliseconds(1500));
    Dlg_Review* w = filledWindow(5, false);
    w->PB_Submit_Pressed();

    EXPECT_EQ(server.hits(kSubmit), 1);
    ASSERT_EQ(alerts->alerts().size(), 1);
    EXPECT_EQ(alerts->alerts().first().icon, qvToolbox::kAlertIconStop);
    EXPECT_EQ(alerts->alerts().first().message, QStringLiteral("Unable to post review. Please try again later."));
    // Unlike a refusal, a missing answer leaves the window open and the button enabled, so that
    // the user can try again without retyping.
    EXPECT_FALSE(w->isClosed());
    EXPECT_TRUE(w->PB_Submit()->isEnabled());
    EXPECT_EQ(w->Status_FinalRating, 5);
    EXPECT_EQ(w->ED_Name()->text(), QStringLiteral("Ann"));
    EXPECT_FALSE(qvReview::Reviewed);
    // No settings are written on a timeout, whereas a refused reply does save them, with the flag
    // at 0.
    EXPECT_TRUE(savedSettings().isEmpty());

    // Trying again once the server answers goes through.
    server.page(kSubmit, "1", "text/plain");
    // The same window is submitted again without refilling it, which shows that the failed attempt
    // left it usable.
    w->PB_Submit_Pressed();
    EXPECT_TRUE(w->isClosed());
    EXPECT_TRUE(qvReview::Reviewed);
}

TEST_F(ReviewServerTest, AServerWhoseCertificateIsNotTrustedGetsNothing) {
    server.page(kSubmit, "1", "text/plain");
    server.page(kSummary, "4.9;50", "text/plain");
    // Dropped before the window opens, so that the summary query and the submission both meet a
    // certificate without a known authority. The pages above would otherwise be served normally.
    MakerServer::setTestAuthorities({});
    Dlg_Review* w = filledWindow(3, false);
    w->PB_Submit_Pressed();

    // The connection fails in the handshake, before any HTTP request is sent, so none of the typed
    // text reaches the server.
    EXPECT_EQ(server.hits(kSubmit), 0);
    // The server hears of the refused handshake when its own loop next runs, which on a busy machine may
    // come after the client has already given up.
    EXPECT_TRUE(QTest::qWaitFor([&] { return server.failedHandshakes() >= 1; }, 5000));
    ASSERT_EQ(alerts->alerts().size(), 1);
    EXPECT_EQ(alerts->alerts().first().icon, qvToolbox::kAlertIconStop);
    EXPECT_FALSE(w->isClosed());
    EXPECT_FALSE(qvReview::Reviewed);
    // The served 4.9 would also round to five stars, so it is the number 5.0 that shows the label
    // did not come from the server.
    EXPECT_EQ(w->ST_Rating()->text(), QStringLiteral("5.0 ★★★★★"));
    EXPECT_EQ(server.hits(kSummary), 0);
}

} // namespace
