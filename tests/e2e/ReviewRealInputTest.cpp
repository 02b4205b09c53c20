// The review window as a user meets it at the fifteenth launch: real clicks on the stars, typing, Tab,
// Escape, and a submission to a local HTTPS stand-in for the maker's server.
#include "RealInputSession.h"

#include "support/MakerTestServer.h"

#include <QFile>
#include <QImage>
#include <QSslCertificate>
#include <QTemporaryFile>

namespace {

const QByteArray kSubmit = "/store/add_rating_and_review.php";

// How many pixels of a screenshot inside area are the red of the spelling underline; -1 without a picture.
int redPixels(const QString& shot, const QRect& area) {
    const QImage image(shot);
    if (image.isNull()) return -1;
    int red = 0;
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // The wavy line is drawn smoothed: its pixels are red blended with the white below.
            if (c.red() > 200 && c.green() < 160 && c.blue() < 160) ++red;
        }
    return red;
}

class ReviewRealInput : public RealInputSession {
protected:
    void SetUp() override {
        RealInputSession::SetUp();
        if (IsSkipped()) return;
        // The fifteenth launch asks for a review.
        settings()[QStringLiteral("LaunchCount=")] = QStringLiteral("14");
        settings()[QStringLiteral("Reviewed=")] = QStringLiteral("0");
        ASSERT_TRUE(server.start());
        server.page("/store/get_rating_and_review_data.php", "4.26;12", "text/plain");
        server.page(kSubmit, "1", "text/plain");
        ASSERT_TRUE(ca.open());
        for (const QSslCertificate& c : MakerTestServer::caCertificates()) ca.write(c.toPem());
        ca.flush();
        qputenv("HARVELON_TEST_MAKER_SERVER", server.address().toUtf8());
        qputenv("HARVELON_TEST_MAKER_CA", ca.fileName().toUtf8());
    }
    void TearDown() override {
        RealInputSession::TearDown();
        qunsetenv("HARVELON_TEST_MAKER_SERVER");
        qunsetenv("HARVELON_TEST_MAKER_CA");
    }

    bool enabled(const QString& name) {
        const std::optional<ScreenControl> c = control(name);
        return c && c->enabled;
    }

    MakerTestServer server;
    QTemporaryFile ca;
};

TEST_F(ReviewRealInput, StarsTypingAndSubmitSendTheReviewAndEndTheQuestion) {
    ASSERT_TRUE(launch());
    ASSERT_TRUE(waitForControl(QStringLiteral("PB_Submit")));
    ASSERT_TRUE(waitForControl(QStringLiteral("ST_RatingCount"),
                               [](const ScreenControl& c) { return c.text == QStringLiteral("12 reviews"); }));
    EXPECT_EQ(control(QStringLiteral("ST_Rating"))->text, QStringLiteral("4.3 ★★★★☆"));
    EXPECT_FALSE(enabled(QStringLiteral("PB_Submit")));

    // Return does nothing while no star is chosen.
    ASSERT_TRUE(clickControl(QStringLiteral("ED_Title")));
    ASSERT_TRUE(type(QStringLiteral("Great tool")));
    ASSERT_TRUE(key(QStringLiteral("Return")));
    ASSERT_TRUE(control(QStringLiteral("PB_Submit")).has_value()) << "the window is still open";

    // Tab moves on to the review box; Tab there moves on again and enters no tab.
    ASSERT_TRUE(key(QStringLiteral("Tab")));
    ASSERT_TRUE(type(QStringLiteral("Saves whole sites.")));
    ASSERT_TRUE(key(QStringLiteral("Tab")));
    ASSERT_TRUE(type(QStringLiteral("x"))); // lands on "Not yet", which takes no letters

    ASSERT_TRUE(clickControl(QStringLiteral("CV_Star_4")));
    ASSERT_TRUE(waitFor([&] { return enabled(QStringLiteral("PB_Submit")); }, QStringLiteral("Submit enabled")));
    screenshot(QStringLiteral("review-filled"));
    ASSERT_TRUE(clickControl(QStringLiteral("PB_Submit")));
    ASSERT_TRUE(waitFor([&] { return server.hits(kSubmit) == 1; }, QStringLiteral("the submission")));
    // The thank-you alert, closed with its OK button.
    ASSERT_TRUE(waitForFirst([](const ScreenControl& c) { return c.text == QStringLiteral("★★★★☆ - Great tool"); },
                             QStringLiteral("the thank-you alert")));
    const std::optional<ScreenControl> ok = waitForFirst(
        [](const ScreenControl& c) {
            return c.kind == QStringLiteral("widget") && c.className == QStringLiteral("QPushButton") &&
                   c.text == QStringLiteral("OK");
        },
        QStringLiteral("the alert's OK button"));
    ASSERT_TRUE(ok);
    ASSERT_TRUE(click(ok->centre()));
    ASSERT_TRUE(waitFor([&] { return !control(QStringLiteral("PB_Submit")).has_value(); },
                        QStringLiteral("the review window to close")));

    const QByteArray body = server.requestsTo(kSubmit).first().body;
    EXPECT_TRUE(body.contains("name=\"score\"\r\n\r\n4\r\n"));
    EXPECT_TRUE(body.contains("name=\"title\"\r\n\r\nGreat tool\r\n"));
    EXPECT_TRUE(body.contains("name=\"review\"\r\n\r\nSaves whole sites.\r\n")) << "no tab, no stray letter";
    EXPECT_TRUE(body.contains("name=\"public\"\r\n\r\n1\r\n"));

    ASSERT_TRUE(clickControl(QStringLiteral("CB_URL")));
    ASSERT_TRUE(quit());
    EXPECT_EQ(settingsValues(QStringLiteral("Reviewed=")), QStringList{QStringLiteral("1")});
    EXPECT_EQ(settingsValues(QStringLiteral("LaunchCount=")), QStringList{QStringLiteral("15")});
    EXPECT_EQ(settingsValues(QStringLiteral("Review_Title=")),
              QStringList{QString::fromLatin1(QByteArray("Great tool").toBase64())});
}

TEST_F(ReviewRealInput, AMisspelledWordIsMarkedAndASuggestionFromItsMenuReplacesIt) {
    ASSERT_TRUE(launch());
    const std::optional<ScreenControl> box = waitForControl(QStringLiteral("ED_Review"));
    ASSERT_TRUE(box);
    EXPECT_EQ(redPixels(screenshot(QStringLiteral("review-empty")), box->rect), 0);
    EXPECT_FALSE(applicationMaps(QStringLiteral("libhunspell"))) << "the spelling library waits for the box's use";

    ASSERT_TRUE(clickControl(QStringLiteral("ED_Review")));
    ASSERT_TRUE(type(QStringLiteral("Wonderfull tool.")));
    ASSERT_TRUE(waitFor([&] { return redPixels(screenshot(QStringLiteral("review-marked")), box->rect) > 0; },
                        QStringLiteral("the spelling mark under the misspelled word")));
    EXPECT_TRUE(applicationMaps(QStringLiteral("libhunspell")));

    // A right click on the word, and one of the suggestions its menu offers.
    ASSERT_TRUE(click(box->rect.topLeft() + QPoint(20, 10), 1, 3));
    const std::optional<ScreenControl> choice = waitForFirst(
        [](const ScreenControl& c) {
            return c.kind == QLatin1String("action") && c.className == QLatin1String("QMenu") &&
                   c.text == QLatin1String("Wonderful");
        },
        QStringLiteral("the suggestion in the context menu"));
    ASSERT_TRUE(choice);
    ASSERT_TRUE(click(choice->centre()));
    ASSERT_TRUE(
        waitFor([&] { return redPixels(screenshot(QStringLiteral("review-corrected")), box->rect) == 0; },
                QStringLiteral("the mark to go")));

    // Putting the review off keeps the text as corrected.
    ASSERT_TRUE(key(QStringLiteral("Escape")));
    ASSERT_TRUE(waitFor([&] { return !control(QStringLiteral("PB_Submit")).has_value(); },
                        QStringLiteral("the review window to close")));
    ASSERT_TRUE(clickControl(QStringLiteral("CB_URL")));
    ASSERT_TRUE(quit());
    EXPECT_EQ(settingsValues(QStringLiteral("Review_Text=")),
              QStringList{QString::fromLatin1(QByteArray("Wonderful tool.").toBase64())});
}

TEST_F(ReviewRealInput, EscapePutsTheReviewOffAndKeepsWhatWasTyped) {
    ASSERT_TRUE(launch());
    ASSERT_TRUE(clickControl(QStringLiteral("ED_Title")));
    ASSERT_TRUE(type(QStringLiteral("Later")));
    ASSERT_TRUE(key(QStringLiteral("Escape")));
    ASSERT_TRUE(waitFor([&] { return !control(QStringLiteral("PB_Submit")).has_value(); },
                        QStringLiteral("the review window to close")));
    EXPECT_EQ(server.hits(kSubmit), 0);
    ASSERT_TRUE(clickControl(QStringLiteral("CB_URL")));
    ASSERT_TRUE(quit());
    EXPECT_EQ(settingsValues(QStringLiteral("Reviewed=")), QStringList{QStringLiteral("0")});
    EXPECT_EQ(settingsValues(QStringLiteral("Review_Title=")),
              QStringList{QString::fromLatin1(QByteArray("Later").toBase64())});
}

TEST_F(ReviewRealInput, KeysTypedIntoALongLineOfADraftJoinItAsTyped) {
    // A draft of one line long enough for the box to lay it out without shaping: the keys land at its end
    // and the text kept is the draft and those keys, nothing added.
    QByteArray line;
    while (line.size() < 150000)
        line += "saves whole sites ";
    settings()[QStringLiteral("Review_Text=")] = QString::fromLatin1(line.toBase64());
    ASSERT_TRUE(launch());
    ASSERT_TRUE(clickControl(QStringLiteral("ED_Review")));
    ASSERT_TRUE(key(QStringLiteral("ctrl+End")));
    ASSERT_TRUE(type(QStringLiteral("ok")));
    ASSERT_TRUE(key(QStringLiteral("Escape")));
    ASSERT_TRUE(waitFor([&] { return !control(QStringLiteral("PB_Submit")).has_value(); },
                        QStringLiteral("the review window to close")));
    ASSERT_TRUE(clickControl(QStringLiteral("CB_URL")));
    ASSERT_TRUE(quit());
    EXPECT_EQ(settingsValues(QStringLiteral("Review_Text=")),
              QStringList{QString::fromLatin1((line + "ok").toBase64())});
}

} // namespace
