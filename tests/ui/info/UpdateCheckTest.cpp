// The update check and download against a local stand-in for the maker's server over TLS: what each
// version reply shows, Cancel, the news window from the offer, and the download's stages (length known
// or not, redirects, loops, error pages, a cut connection, Cancel, an existing file, bad addresses).
#include "app/AppServices.h"
#include "common/desktop/qvToolboxDesktop.h"
#include "support/FakeWebView.h"
#include "support/MakerTestServer.h"
#include "ui/info/Dlg_Progress.h"
#include "ui/info/Dlg_VersionHistory.h"
#include "ui/info/MakerServer.h"
#include "ui/info/cVersionChecker.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <memory>

namespace {

using qvToolbox::AlertRequest;
// kDownload shares its value with the plain OK of a one-button alert, so an answerer left on it
// accepts the offer and also confirms whatever alert comes after.
constexpr qint64 kDownload = qvToolbox::kAlertChoiceAction;
constexpr qint64 kNotYet = qvToolbox::kAlertChoiceCancel;
constexpr qint64 kWhatsNew = qvToolbox::kAlertChoiceAlternate;

// Drives cVersionChecker from start to end: a test scripts the server's replies and the alert
// answers, starts a check through run() or download(), then looks at the alerts, the folder, the
// suggested names and the server's requests. The server address, authorities, save chooser and
// quit requester are set through static functions, so they outlive a fixture; SetUp points them at
// this one and TearDown must clear them.
class UpdateCheckTest : public ::testing::Test {
protected:
    // Answers alerts with choice from now on (the previous answerer goes first: it puts back the
    // presenter it replaced).
    void answer(qint64 choice) {
        // Assigning the new answerer directly would build it before the old one is destroyed, and
        // the old one would then put its former presenter back over it. The new answerer also
        // starts with an empty alert list, which the per-case counts below depend on.
        alerts.reset();
        alerts = std::make_unique<qvToolbox::ScopedAlertAnswer>(choice);
    }
    // A failed ASSERT here makes GoogleTest skip the test body, but TearDown still runs, so
    // TearDown must cope with a fixture that is only partly set up.
    void SetUp() override {
        ASSERT_TRUE(server.start());
        ASSERT_TRUE(folder.isValid());
        MakerServer::setAddress(server.address());
        MakerServer::setTestAuthorities(MakerTestServer::caCertificates());
        // Both this function and the save chooser capture the fixture, so neither may stay
        // registered once the test object is gone.
        AppServices::setQuitRequester([this](int code) { quits << code; });
        chosen = folder.filePath("chosen.dmg");
        // Reads chosen at the moment of the call, so a test may change it after SetUp. An empty
        // path counts as a cancelled Save As.
        cVersionChecker::setSaveChooser([this](const QString& suggestion) {
            suggested << suggestion;
            return chosen;
        });
        answer(kNotYet);
    }
    void TearDown() override {
        alerts.reset();
        cVersionChecker::setSaveChooser({});
        AppServices::setQuitRequester({});
        MakerServer::setAddress({});
        MakerServer::setTestAuthorities({});
        Dlg_Progress::closeExisting();
        // No event loop runs between tests, so objects given to deleteLater() would live on into
        // the next test unless their deletion is forced here.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Starts a check and waits until the checker has gone.
    void run(bool manual, const std::function<void()>& afterStart = {}) {
        // The pointer turns null when the checker is destroyed. Nothing here deletes it, so the
        // wait succeeds only if the checker deletes itself at the end of its work, whichever way
        // that work ends.
        QPointer<cVersionChecker> checker = new cVersionChecker;
        checker->Check("5", "Harvelon", manual);
        // Runs after Check() has returned but before the wait below, so a callback that needs
        // network progress has to turn the event loop itself, as the Cancel tests do with
        // qWaitFor.
        if (afterStart) afterStart();
        ASSERT_TRUE(QTest::qWaitFor([&] { return checker.isNull(); }, 30000)) << "the check never ended";
        EXPECT_EQ(Dlg_Progress::existing(), nullptr) << "the progress window is left open";
    }
    // Called again for the same path within one test; the loops count on the latest reply being
    // the one served.
    void versionReply(const QByteArray& body, int status = 200) {
        MakerTestServer::Reply r;
        r.status = status;
        r.body = body;
        server.on("/pads/getversion.php", r);
    }
    void downloadAddress(const QByteArray& address) {
        MakerTestServer::Reply r;
        r.body = address;
        server.on("/pads/download.php", r);
    }
    // Gives the full address as bytes, because it goes into reply bodies and Location headers.
    QByteArray at(const QByteArray& path) const { return server.address().toUtf8() + path; }
    // The files in the chosen folder, sorted.
    QStringList files() const { return QDir(folder.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name); }
    // The marker text keeps a file that cannot be opened apart from one that is there but empty.
    QByteArray read(const QString& name) const {
        QFile f(folder.filePath(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    // Runs a manual check that is offered 3.5, chooses Download, and then OK in whatever follows.
    void download() {
        // The file and the reply of download.php must be scripted before this call. The queued
        // choice accepts the offer and the standing choice confirms later alerts, so callers need
        // not know how many follow. When run() returns the checker has gone and the results can be
        // read at once.
        versionReply("3.5");
        alerts->queue({kDownload});
        alerts->setChoice(qvToolbox::kAlertChoiceAction);
        run(true);
    }
    // Covers only the alerts since the last answer(), as each answerer keeps its own list.
    const QList<AlertRequest>& shown() const { return alerts->alerts(); }
    bool lastAlertIs(const QString& message) const { return !shown().isEmpty() && shown().last().message == message; }

    MakerTestServer server;
    QTemporaryDir folder;
    QString chosen;
    QStringList suggested;
    // Exit codes passed to the quit requester, in order; the list stays empty as long as the
    // program was not asked to quit.
    QList<int> quits;
    std::unique_ptr<qvToolbox::ScopedAlertAnswer> alerts;
    ScopedFakeWebViews webViews;
};

// Reported for a bad version reply and also in the download stage, for refused addresses, error
// pages and endless redirects. The text below is for failures of the connection itself: nobody
// listening, or a body cut short.
const QString kCorrupt = "Could not retrieve version Data. Corrupt data.";
const QString kServerError =
    "The Quorvix update server could not be contacted. Please check your Internet connection or try again later.";

TEST_F(UpdateCheckTest, WhatEachVersionReplyShows) {
    // The installed version is 3.4.8, as the messages show. An automatic check hides both the
    // "latest version" note and the failures, but still shows an offer. A reply without a number
    // counts as not newer, "error" is recognised in any case, and a 404 or 500 is a failure even
    // when its body reads 3.5. The offer repeats the reply as sent, so the line end of "4.0.0\n"
    // stays in the message.
    const struct {
        int status;
        const char* body;
        bool manual;
        int alertIcon; // -1: nothing shown
        const char* message;
    } cases[] = {
        {200, "3.4.8", true, qvToolbox::kAlertIconNote, "You are using the latest version of Harvelon."},
        {200, "3.4.8", false, -1, ""},
        {200, "letters", true, qvToolbox::kAlertIconNote, "You are using the latest version of Harvelon."},
        {200, "eRRoR", true, qvToolbox::kAlertIconStop, "Could not retrieve version Data. Corrupt data."},
        {200, "ERROR", false, -1, ""},
        {200, " \r\n", true, qvToolbox::kAlertIconStop, "Could not retrieve version Data. Corrupt data."},
        {404, "3.5", true, qvToolbox::kAlertIconStop, "Could not retrieve version Data. Corrupt data."},
        {500, "3.5", false, -1, ""},
        {200, "3.5", false, qvToolbox::kAlertIconQuestion,
         "Version 3.5 is now available. You are using version 3.4.8. This is a free upgrade. Would you like to "
         "automatically download this update?"},
        {200, "4.0.0\n", true, qvToolbox::kAlertIconQuestion,
         "Version 4.0.0\n is now available. You are using version 3.4.8. This is a free upgrade. Would you like "
         "to automatically download this update?"},
    };
    for (const auto& c : cases) {
        const std::string what = std::to_string(c.status) + " " + c.body + (c.manual ? " manual" : " automatic");
        // A fresh answerer for each case, so that exactly one alert is expected every time and not
        // a growing total.
        answer(kNotYet);
        versionReply(c.body, c.status);
        run(c.manual);
        if (c.alertIcon < 0) {
            EXPECT_TRUE(shown().isEmpty()) << what;
            continue;
        }
        ASSERT_EQ(shown().size(), 1) << what;
        EXPECT_EQ(shown().first().icon, c.alertIcon) << what;
        EXPECT_EQ(shown().first().message, c.message) << what;
        // Only the stop alerts beep; the note and the offer are silent.
        EXPECT_EQ(shown().first().beep, c.alertIcon == qvToolbox::kAlertIconStop) << what;
    }
    // The last case declines its offer, so nothing is requested after its version query and the
    // last request is that query. A case added at the end that downloads would break this.
    const MakerTestServer::Request& query = server.requests().last();
    EXPECT_EQ(query.target, "/pads/getversion.php?sku=5&os=mac");
    EXPECT_EQ(query.header("User-Agent"),
              "Mozilla/5.0 (Macintosh; U; Intel Mac OS X 10_6_2; en-us) AppleWebKit/531.21.8 (KHTML, like Gecko) "
              "Version/4.0.4 Safari/531.21.10");
    EXPECT_TRUE(query.header("Cookie").isEmpty());
}

TEST_F(UpdateCheckTest, ServerOutOfReachAndCancel) {
    // Nothing listens on the port of a server that has gone.
    quint16 closedPort = 0;
    {
        MakerTestServer gone;
        ASSERT_TRUE(gone.start());
        closedPort = gone.port();
    }
    MakerServer::setAddress(QStringLiteral("https://127.0.0.1:%1").arg(closedPort));
    run(false);
    EXPECT_TRUE(shown().isEmpty()) << "an automatic check stays silent";
    run(true);
    // One answerer serves the first three runs, so the count adds up: the silent automatic check
    // gave 0, this manual one makes it 1, and the cancelled one must leave it at 1.
    ASSERT_EQ(shown().size(), 1);
    EXPECT_EQ(shown().first().message, kServerError);
    EXPECT_TRUE(shown().first().explanation.startsWith("Error #")) << shown().first().explanation.toStdString();
    // Cancel, then the failure: the user asked to stop, so nothing is reported.
    run(true, [] { Dlg_Progress::existing()->PB_Cancel->click(); });
    EXPECT_EQ(shown().size(), 1);

    // Cancel while the server takes its time (here: for ever): the query is dropped and the window
    // closes at once; nothing follows.
    MakerServer::setAddress(server.address());
    MakerTestServer::Reply silent;
    silent.silent = true;
    server.on("/pads/getversion.php", silent);
    // With Download as the standing answer, an offer that wrongly appeared after Cancel would be
    // accepted and would show up as a request to download.php, which is counted at the end.
    answer(kDownload);
    QElapsedTimer clock;
    run(true, [&] {
        Dlg_Progress* progress = Dlg_Progress::existing();
        ASSERT_NE(progress, nullptr);
        EXPECT_EQ(progress->ST_Status->text(), "Checking for updates...");
        // Waits until the query has reached the server, so that Cancel meets a request in flight
        // and not one still to be sent.
        ASSERT_TRUE(QTest::qWaitFor([&] { return server.hits("/pads/getversion.php") == 1; }, 10000));
        clock.start();
        progress->PB_Cancel->click();
        // No events are processed between the click and this check, so the window has to close
        // within the click itself.
        EXPECT_EQ(Dlg_Progress::existing(), nullptr) << "the window closes at once";
    });
    // Measures from the click to the end of the checker. The server never answers, so a checker
    // that waited for the reply would run far past this limit.
    EXPECT_LT(clock.elapsed(), 2000) << "the check waited for the reply";
    EXPECT_TRUE(shown().isEmpty());
    EXPECT_EQ(server.hits("/pads/download.php"), 0);
}

TEST_F(UpdateCheckTest, WhatsNewShowsTheNewsAndReturnsToTheSameOffer) {
    versionReply("3.5");
    // Two looks at the news and then a refusal make three offers in all, since closing the news
    // window brings the offer back.
    alerts->queue({kWhatsNew, kWhatsNew, kNotYet});
    QList<QUrl> pages;
    QTimer closer;
    closer.setInterval(20);
    // Plays the user who closes the news window, from the event loop that keeps turning while the
    // window is open. A closed window can remain among the top-level widgets until it is deleted,
    // so the visibility test keeps it from being recorded twice.
    QObject::connect(&closer, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* news = qobject_cast<Dlg_VersionHistory*>(w); news && news->isVisible()) {
                pages << news->pageAddress();
                EXPECT_EQ(news->windowTitle(), "What's new?");
                news->close();
            }
    });
    closer.start();
    run(true);
    ASSERT_EQ(shown().size(), 3);
    EXPECT_EQ(shown().at(0).message, shown().at(2).message);
    ASSERT_EQ(pages.size(), 2) << "each choice opens a new news window";
    // The address joins the product number given to Check(), the installed version and the version
    // from the server's reply.
    EXPECT_EQ(pages.first().toString(QUrl::FullyEncoded),
              server.address() + "/store/getnews.php?sku=5&fromversion=3.4.8&toversion=3.5&output=html");
    EXPECT_EQ(server.hits("/pads/download.php"), 0);
}

TEST_F(UpdateCheckTest, DownloadsInPiecesWithAndWithoutALength) {
    // Eleven bytes repeated 4000 times, 44,000 bytes in all. The text is not uniform, so most lost
    // or swapped pieces would show in the comparison.
    const QByteArray image = QByteArray("disk image ").repeated(4000);
    for (bool withLength : {true, false}) {
        MakerTestServer::Reply file;
        file.headers = {{"Content-Type", "application/octet-stream"}};
        file.body = image;
        // Without a length no total is announced, and the download has to recognise the end of the
        // body by other means.
        file.contentLength = withLength;
        file.pieces = 4;
        file.pieceDelayMs = 40;
        server.on("/files/Harvelon-3.5.dmg", file);
        downloadAddress(at("/files/Harvelon-3.5.dmg"));
        // The first pass leaves its file, its exit code and its suggested name behind; without
        // clearing them the second pass could succeed on the results of the first.
        QFile::remove(chosen);
        quits.clear();
        suggested.clear();
        answer(kDownload);
        download();

        EXPECT_EQ(suggested, QStringList{"Harvelon-3.5.dmg"});
        EXPECT_EQ(files(), QStringList{"chosen.dmg"}) << "length known: " << withLength;
        EXPECT_EQ(read("chosen.dmg"), image) << "length known: " << withLength;
        // The offer and the closing note, and nothing between them.
        ASSERT_EQ(shown().size(), 2);
        const AlertRequest& done = shown().last();
        EXPECT_EQ(done.icon, qvToolbox::kAlertIconNote);
        EXPECT_EQ(done.title, "Warning");
        EXPECT_EQ(done.message, "Download successful. Press 'Ok' to quit Harvelon and complete the update process.");
        EXPECT_FALSE(done.showCancel);
        // Exactly one request to quit, with code 0, after the note is confirmed.
        EXPECT_EQ(quits, QList<int>{0});
    }
    EXPECT_EQ(server.requestsTo("/pads/download.php").first().target, "/pads/download.php?sku=5&lang=US&os=mac");
    EXPECT_FALSE(server.requestsTo("/files/Harvelon-3.5.dmg").first().header("User-Agent").isEmpty());
}

TEST_F(UpdateCheckTest, RedirectsAreFollowedOverHttpsAndTheirPagesNeverReachTheFile) {
    const QByteArray image(20000, 'i');
    server.page("/files/final.dmg", image, "application/octet-stream");
    // An absolute http address (upgraded: the server speaks TLS only), then a relative Location, whose
    // page's link is used instead.
    server.redirect("/get", "http://127.0.0.1:" + QByteArray::number(server.port()) + "/moved",
                    302, "<html><body>moved</body></html>");
    server.redirect("/moved", "final.dmg", 301,
                    "<HTML><BODY>The file is <A HREF=\"" + at("/files/final.dmg") + "\">here</A></BODY></HTML>");
    downloadAddress(at("/get"));
    download();
    // The name comes from the address in the reply of download.php, not from final.dmg at the end
    // of the chain.
    EXPECT_EQ(suggested, QStringList{"get"});
    EXPECT_EQ(files(), QStringList{"chosen.dmg"});
    // An exact match also shows that neither redirect page was written ahead of the image.
    EXPECT_EQ(read("chosen.dmg"), image);
    EXPECT_EQ(server.hits("/moved"), 1);
    EXPECT_TRUE(lastAlertIs("Download successful. Press 'Ok' to quit Harvelon and complete the update process."));
}

TEST_F(UpdateCheckTest, FailuresRemoveThePartialFile) {
    const QByteArray self = at("/loop");
    MakerTestServer::Reply cut;
    // The body is 50,000 bytes long but the connection ends after 20,000, so part of the file has
    // already arrived when the download fails.
    cut.body = QByteArray(50000, 'c');
    cut.cutAfterBodyBytes = 20000;
    MakerTestServer::Reply notFound;
    notFound.status = 404;
    notFound.body = "<html><body>no such file</body></html>";
    // Each script sets up its own path, so the hit counts do not mix. The loop is requested once
    // at the start and once more for each redirect allowed, hence kMaxRedirects + 1; the other
    // cases must give up after a single request.
    const struct {
        const char* what;
        QByteArray path;
        std::function<void()> script;
        QString message;
        int hits;
    } cases[] = {
        {"redirect loop", "/loop", [&] { server.redirect("/loop", self); }, kCorrupt,
         cVersionChecker::kMaxRedirects + 1},
        {"error page", "/missing.dmg", [&] { server.on("/missing.dmg", notFound); }, kCorrupt, 1},
        {"redirect without address", "/nowhere", [&] { server.redirect("/nowhere", "elsewhere.dmg"); }, kCorrupt, 1},
        {"connection cut", "/cut.dmg", [&] { server.on("/cut.dmg", cut); }, kServerError, 1},
    };
    for (const auto& c : cases) {
        c.script();
        downloadAddress(at(c.path));
        answer(kDownload);
        download();
        EXPECT_TRUE(files().isEmpty()) << c.what << ": " << files().join(", ").toStdString();
        EXPECT_TRUE(lastAlertIs(c.message)) << c.what;
        EXPECT_EQ(server.hits(c.path), c.hits) << c.what;
        EXPECT_TRUE(quits.isEmpty()) << c.what;
    }
}

TEST_F(UpdateCheckTest, CancelStopsTheDownloadAtOnce) {
    MakerTestServer::Reply slow;
    slow.body = QByteArray(40000, 's');
    // Forty pieces of 1000 bytes, which leaves ample time to cancel in the middle.
    slow.pieces = 40;
    slow.pieceDelayMs = 200; // eight seconds in all
    server.on("/slow.dmg", slow);
    downloadAddress(at("/slow.dmg"));
    versionReply("3.5");
    alerts->queue({kDownload});
    QElapsedTimer clock;
    bool sawPartialFile = false;
    run(true, [&] {
        // The data goes to a name ending in ".download" while it arrives. A size above zero means
        // that a piece has been written, so Cancel has a real partial file to remove.
        ASSERT_TRUE(QTest::qWaitFor([&] {
            const QStringList names = files();
            return names.size() == 1 && names.first().endsWith(".download") && QFileInfo(folder.filePath(names.first())).size() > 0;
        }, 20000));
        // An ASSERT in this lambda leaves only the lambda, so the flag tells the test body that
        // the wait succeeded.
        sawPartialFile = true;
        EXPECT_EQ(Dlg_Progress::existing()->windowTitle(), "Harvelon Update");
        EXPECT_GT(Dlg_Progress::existing()->value(), 0);
        clock.start();
        Dlg_Progress::existing()->PB_Cancel->click();
    });
    EXPECT_TRUE(sawPartialFile);
    // Half of the eight seconds that the whole body takes, so waiting for the rest cannot pass.
    EXPECT_LT(clock.elapsed(), 4000) << "Cancel waited for the body";
    EXPECT_TRUE(files().isEmpty());
    EXPECT_EQ(shown().size(), 1) << "only the offer";
    EXPECT_TRUE(quits.isEmpty());
}

TEST_F(UpdateCheckTest, NamesAndAddressesOfTheDownload) {
    server.page("/files/update.dmg", "new version", "application/octet-stream");
    server.page("/files/", "from a folder address", "application/octet-stream");

    // A file that already has the address's name stays; the download takes the name the user chose,
    // replacing the file there as agreed in the dialog.
    for (const QString& name : {QStringLiteral("update.dmg"), QStringLiteral("chosen.dmg")}) {
        QFile mine(folder.filePath(name));
        ASSERT_TRUE(mine.open(QIODevice::WriteOnly));
        mine.write("mine");
    }
    downloadAddress(at("/files/update.dmg"));
    download();
    EXPECT_EQ(read("update.dmg"), "mine");
    EXPECT_EQ(read("chosen.dmg"), "new version");
    // Leaves the folder empty, because the table below expects chosen.dmg to be the only file
    // after each download.
    QFile::remove(folder.filePath("update.dmg"));
    QFile::remove(chosen);

    // The address only suggests a name, and never a hidden one: a trailing line end is no part of the
    // address, a query no part of the name, leading dots go, and without a name the product's update
    // is suggested. The file always takes the name the user chose.
    server.page("/files/.update.dmg", "new version", "application/octet-stream");
    server.page("/files/...", "new version", "application/octet-stream");
    // The last two rows leave no usable name: one address ends in a slash, the other in dots only,
    // which are all stripped. Both fall back to the product name followed by "Update".
    const struct {
        QByteArray reply;
        const char* suggestion;
    } names[] = {
        {at("/files/update.dmg") + "\r\n", "update.dmg"},
        {at("/files/update.dmg") + "?mirror=2", "update.dmg"},
        {at("/files/.update.dmg"), "update.dmg"},
        {at("/files/"), "Harvelon Update"},
        {at("/files/..."), "Harvelon Update"},
    };
    for (const auto& n : names) {
        suggested.clear();
        downloadAddress(n.reply);
        answer(kDownload);
        download();
        EXPECT_EQ(suggested, QStringList{n.suggestion}) << n.reply.toStdString();
        EXPECT_EQ(files(), QStringList{"chosen.dmg"}) << n.reply.toStdString();
        QFile::remove(chosen);
    }

    // Refused before anything is asked, also for an automatic check.
    for (const QByteArray& bad : {" " + at("/files/update.dmg"), QByteArray("ftp://example.org/update.dmg"),
                                  QByteArray("example.org/update.dmg")}) {
        suggested.clear();
        downloadAddress(bad);
        versionReply("3.5");
        answer(kDownload);
        alerts->setChoice(qvToolbox::kAlertChoiceAction);
        // Calls run() and not download(), which checks manually. A failure after the offer was
        // accepted is reported even for an automatic check, unlike a failed version query.
        run(false);
        EXPECT_TRUE(suggested.isEmpty()) << bad.toStdString();
        EXPECT_TRUE(lastAlertIs(kCorrupt)) << bad.toStdString();
    }

    // Save As cancelled: nothing is made and nothing said.
    chosen.clear();
    downloadAddress(at("/files/update.dmg"));
    answer(kDownload);
    download();
    EXPECT_TRUE(files().isEmpty());
    EXPECT_EQ(shown().size(), 1);
    // The three requests are the first download and the table rows with the line end and with the
    // query; the other rows ask for different paths, and the bad addresses were refused.
    EXPECT_EQ(server.hits("/files/update.dmg"), 3) << "the cancelled Save As fetched nothing";
}

TEST_F(UpdateCheckTest, TheBarFollowsThePieces) {
    auto* checker = new cVersionChecker;
    // Sets by hand the state that a running download would have, so the handler can be called with
    // exact sizes and no network. The output file must be open before the first piece arrives.
    checker->mStage = 2;
    checker->mFile = folder.filePath("x.dmg.download");
    checker->mOutputStream = std::make_unique<QFile>(checker->mFile);
    ASSERT_TRUE(checker->mOutputStream->open(QIODevice::WriteOnly));
    Dlg_Progress* progress = Dlg_Progress::instance();
    progress->show();
    progress->setMaximumValue(100);
    qint64 before = 0;
    // The first argument is the number of bytes received before the piece, and the handler adds
    // the piece itself: 0 + 400 of 1000 gives 40, 400 + 400 gives 80, and 800 + 200 gives 100.
    for (const auto& [size, percent] : {std::pair{400, 40.0}, {400, 80.0}, {200, 100.0}}) {
        checker->Event_ReceivingProgressed(before, 1000, QByteArray(size, 'p'));
        before += size;
        EXPECT_DOUBLE_EQ(progress->value(), percent);
        EXPECT_EQ(progress->ST_Status->text(), "Downloading new version...");
    }
    // QFile buffers its writes, and the size below is read from the disk.
    checker->mOutputStream->flush();
    EXPECT_EQ(QFileInfo(checker->mFile).size(), 1000);
    checker->deleteLater();
}

} // namespace
