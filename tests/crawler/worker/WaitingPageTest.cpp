// A page waiting in the budget's queue, for its work's room or for its re-linking's, gives its place up
// the moment its worker is closed, shut or let go, or its crawl cancelled: the room it holds goes back at
// once (others waiting are served with it), its row ends, and nothing of it reaches the disk, however long
// the room it waited for stays taken.
#include "TransportTestSupport.h"

#include "common/Texts.h"
#include "crawler/worker/BodyBudget.h"
#include "crawler/worker/CrawlEngine.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSemaphore>
#include <QTemporaryDir>

#include <ostream>

#include <gtest/gtest.h>

namespace {

constexpr qint64 kMb = 1024 * 1024;

// ForRelinkAfterTheEnd: the page's work is held on the pool until its worker has ended, and only then
// finds that its re-linking must wait.
enum class Waits { ForWork, ForRelink, ForRelinkAfterTheEnd };
enum class End { Close, Shut, Destroy, Cancel };

const char* waitsName(Waits w) {
    switch (w) {
    case Waits::ForWork:
        return "ForWork";
    case Waits::ForRelink:
        return "ForRelink";
    case Waits::ForRelinkAfterTheEnd:
        return "ForRelinkAfterTheEnd";
    }
    return "";
}

const char* endName(End e) {
    switch (e) {
    case End::Close:
        return "Close";
    case End::Shut:
        return "Shut";
    case End::Destroy:
        return "Destroy";
    case End::Cancel:
        return "Cancel";
    }
    return "";
}

void PrintTo(Waits w, std::ostream* out) {
    *out << waitsName(w);
}
void PrintTo(End e, std::ostream* out) {
    *out << endName(e);
}

// What keeps the page waiting: another crawl holds room of the same step, so that the page's own goes past
// the budget and may not be let in past it. A page of 1 to 8 MB is re-linked beside its scans, its work
// taking the re-linking's room before it starts; a larger one asks for its re-linking's room once an
// address changes.
struct Case {
    BodyBudget::Step held;
    qint64 heldBytes;
    qsizetype pageBytes;
};
Case caseOf(Waits w) {
    return w == Waits::ForWork ? Case{BodyBudget::Step::Work, 12 * kMb, 2 * kMb}
                               : Case{BodyBudget::Step::Relink, 4 * kMb, 9 * kMb};
}
constexpr qint64 kBudget = 16 * kMb;

// Every file below root, hidden ones (a file on its way into place) too.
QStringList files(const QString& root) {
    QStringList names;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        names.append(it.next());
    return names;
}

// A page of about bytes whose one link names its own host in full: re-linking makes it relative.
QByteArray ownHostLinkedPage(const QString& link, qsizetype bytes) {
    QByteArray page = "<html><head><title>W</title></head><body><a href=\"" + link.toLatin1() + "\">x</a>\n";
    const QByteArray filler = "<p>" + QByteArray(200, 'w') + "</p>\n";
    while (page.size() < bytes)
        page += filler;
    return page + "</body></html>\n";
}

class WaitingPage : public ::testing::TestWithParam<std::tuple<Waits, End>> {};

} // namespace

TEST_P(WaitingPage, GivesItsPlaceAndItsRoomUpAtOnceAndItsRowEnds) {
    const auto [waits, end] = GetParam();
    const Case c = caseOf(waits);
    ScriptedHttpServer server;
    ASSERT_TRUE(server.start());
    server.page("/big.html", ownHostLinkedPage(server.url("/x.html"), c.pageBytes));
    CrawlEngine::Options options;
    options.networkThreads = 1;
    options.pageThreads = waits == Waits::ForRelinkAfterTheEnd ? 1 : 2;
    options.memoryBudget = kBudget;
    options.pagesAhead = false;
    QSemaphore gate; // holds the page pool's one thread busy until the test lets it go
    CrawlEngine engine(options);
    const std::shared_ptr<BodyBudget> budget = engine.bodyBudget();
    // Lets the pool go, and waits for what was queued behind the hold.
    const auto releasePool = [&] {
        gate.release();
        QSemaphore over;
        engine.pages().submit([&over] { over.release(); });
        over.acquire();
    };
    if (waits == Waits::ForRelinkAfterTheEnd) engine.pages().submit([&gate] { gate.acquire(); });
    const auto poolHeld = qScopeGuard([&] { gate.release(); });

    // Another crawl's room, kept until the end of the test.
    BodyBudget::HoldPtr other = roomOfAnotherCrawl(budget, c.held, c.heldBytes);
    ASSERT_TRUE(other) << "given at once";

    QTemporaryDir downloads;
    TestQueueHost host;
    const QString start = server.url("/big.html");
    auto worker = makeWorker(host, start, 0, downloads.path());
    worker->setEnvironment(appLogEnvironment(engine));
    worker->PagePool = nullptr; // the engine's own pool, as in the application
    editSettings(*worker, [](CrawlSettings& prefs) {
        prefs.Prefs_Relink = 1;
        prefs.Prefs_TimeOut = 120;
    });
    worker->Init();
    host.workers.append(worker.get());
    host.addStartRow(start, worker->CurrentReferer);
    worker->isLocked = true;
    worker->Connect();
    if (waits == Waits::ForRelinkAfterTheEnd) {
        ASSERT_TRUE(waitFor([&] { return worker->isPageWorkPending(); }, 20000));
        spin(50); // the page's work reaches the held pool
        ASSERT_EQ(budget->waiting(), 0);
    } else {
        ASSERT_TRUE(waitFor([&] { return budget->waiting() == 1; }, 20000)) << "the page never waited";
        spin(20); // the page's wait has settled in (its place parked where the worker finds it)
        ASSERT_EQ(budget->waiting(), 1);
    }
    ASSERT_GT(budget->used(), c.heldBytes) << "the page holds its body";
    ASSERT_TRUE(worker->isPageWorkPending());

    switch (end) {
    case End::Close:
        worker->HTTP_Close(); // the user's cancel request
        break;
    case End::Shut:
        worker->Shut(); // the window ends the crawl
        break;
    case End::Destroy:
        host.workers.clear();
        worker.reset();
        break;
    case End::Cancel:
        worker->Cancel(); // as the crawl's cancel does, for each of its workers
        break;
    }
    // The page's work goes on now: its re-linking asks for room, and gives its place up where it asks.
    if (waits == Waits::ForRelinkAfterTheEnd) releasePool();
    EXPECT_TRUE(waitFor([&] { return budget->waiting() == 0 && budget->used() == c.heldBytes; }, 2000))
        << "waiting " << budget->waiting() << ", used " << budget->used() << " of which the other crawl's "
        << c.heldBytes;
    if (worker) {
        // The row ends: stale for a worker closed or shut; a cancelled crawl walks on, and its worker closes.
        EXPECT_TRUE(waitFor([&] { return !worker->isPageWorkPending(); }, 2000));
        if (end == End::Cancel) {
            EXPECT_TRUE(waitFor([&] { return !worker->isConnected; }, 2000)) << "the cancelled worker closes";
            EXPECT_FALSE(host.finishes.isEmpty());
        }
    }

    // The other crawl lets its room go: nothing of the page was left to be served late.
    other.reset();
    spin(200);
    EXPECT_EQ(budget->used(), 0);
    EXPECT_EQ(budget->waiting(), 0);
    EXPECT_TRUE(host.doneRowsReported.isEmpty());
    EXPECT_TRUE(files(downloads.path()).isEmpty()) << files(downloads.path()).join(' ').toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Ends, WaitingPage,
    ::testing::Combine(::testing::Values(Waits::ForWork, Waits::ForRelink, Waits::ForRelinkAfterTheEnd),
                       ::testing::Values(End::Close, End::Shut, End::Destroy, End::Cancel)),
    [](const ::testing::TestParamInfo<std::tuple<Waits, End>>& info) {
        return std::string(waitsName(std::get<0>(info.param))) + endName(std::get<1>(info.param));
    });

// A body that finds no room in memory and cannot be set aside (the folder for that cannot be written)
// pauses its transfer until room is given. That wait is the budget's, not a silent server's: the worker's
// time-out does not give the row up or ask for it again while other pages' work holds the room, however
// long the wait. Room that stands still through three time-outs (another crawl's bodies, stalled) is
// another matter: the page gives its place up, and its row is asked again with a note of why; asked again,
// it gives its place up at the next quiet time-out, its row having waited through three already.
class PausedBody : public ::testing::TestWithParam<bool> {};

TEST_P(PausedBody, AWaitForRoomIsNotTimedOutWhileTheRoomMovesAndEndsWhereItStandsStill) {
    const qsizetype pageBytes = 3 * kMb;
    QByteArray page = "<html><head><title>P</title></head><body>\n";
    while (page.size() < pageBytes)
        page += "<p>" + QByteArray(200, 'p') + "</p>\n";
    page += "</body></html>\n";
    ScriptedHttpServer server;
    ASSERT_TRUE(server.start());
    server.page("/big.html", page);
    struct Held {
        const char* name;
        BodyBudget::Step held; // Work: a page's work; Arrive: bodies arriving, stalled
        int askedAgain;
    };
    for (const Held& c : {Held{"behind another page's work", BodyBudget::Step::Work, 0},
                          Held{"behind other bodies, stalled", BodyBudget::Step::Arrive, 2}}) {
        SCOPED_TRACE(c.name);
        const int hitsBefore = server.hits("/big.html");
        CrawlEngine::Options options;
        options.networkThreads = 1;
        options.memoryBudget = 4 * kMb;
        options.pagesAhead = false;
        options.qtTransport = GetParam();
        CrawlEngine engine(options);
        const std::shared_ptr<BodyBudget> budget = engine.bodyBudget();
        // Another crawl holds the whole budget until the test lets it go: a page's work, or bodies arriving
        // that take the budget and, one of them, the room past it.
        const bool arriving = c.held == BodyBudget::Step::Arrive;
        if (arriving) budget->force(options.memoryBudget);
        BodyBudget::HoldPtr other = roomOfAnotherCrawl(budget, c.held, arriving ? kMb : options.memoryBudget);
        ASSERT_TRUE(other) << "given at once";
        const auto release = [&] {
            if (arriving) budget->give(options.memoryBudget + kMb);
            other.reset();
        };

        QTemporaryDir downloads, temporary;
        const QString aside = unmakeableFolder(temporary);
        ASSERT_FALSE(aside.isEmpty());
        TestQueueHost host;
        const QString start = server.url("/big.html");
        auto worker = makeWorker(host, start, 0, downloads.path());
        worker->setEnvironment(appLogEnvironment(engine));
        worker->PagePool = nullptr;
        editSettings(*worker, [&](CrawlSettings& prefs) {
            prefs.Prefs_TimeOut = 1;
            prefs.Folder_TemporaryFiles = aside; // no folder can be made
        });
        worker->Init();
        host.workers.append(worker.get());
        host.addStartRow(start, worker->CurrentReferer);
        worker->isLocked = true;
        worker->Connect();
        ASSERT_TRUE(waitFor([&] { return budget->waiting() == 1; }, 20000)) << "the body never waited";
        const auto asked = [&] { return server.hits("/big.html") - hitsBefore; };
        if (c.askedAgain) {
            QElapsedTimer clock;
            clock.start();
            ASSERT_TRUE(waitFor([&] { return asked() == 2; }, 20000)) << "the wait never ended";
            const qint64 firstMs = clock.elapsed();
            ASSERT_TRUE(waitFor([&] { return asked() == 3; }, 20000)) << "the second wait never ended";
            const qint64 secondMs = clock.elapsed() - firstMs;
            EXPECT_GE(firstMs, 2500) << "the first wait ended before three quiet periods";
            EXPECT_LT(secondMs, 2500) << "the row asked again waited through three quiet periods again";
            EXPECT_TRUE(host.cellWrites.contains(QStringLiteral("0:3=No room in memory")));
            EXPECT_TRUE(host.cellWrites.contains(QStringLiteral("0:4=Retry #2")));
            EXPECT_TRUE(waitFor([&] { return budget->waiting() == 1; }, 20000))
                << "the row asked again waits in its turn";
        } else {
            // Past the three periods a wait may stay quiet, by more than one.
            spin(4500);
        }
        EXPECT_EQ(asked(), 1 + c.askedAgain);
        release();
        ASSERT_TRUE(waitFor([&] { return !worker->isConnected && !worker->isSavePending(); }, 20000));
        EXPECT_EQ(asked(), 1 + c.askedAgain);
        EXPECT_EQ(host.cell(0, 15), Multilingua::kDone());
        EXPECT_EQ(host.errorCount, 0);
        const QStringList saved = files(downloads.path());
        ASSERT_EQ(saved.size(), 1) << saved.join(' ').toStdString();
        EXPECT_EQ(QFileInfo(saved.first()).size(), page.size());
        host.workers.clear();
        worker.reset();
        EXPECT_EQ(budget->used(), 0);
        EXPECT_EQ(budget->waiting(), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Clients, PausedBody, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "QtClient" : "CurlClient");
                         });
