// A page's work on many threads at once gives what it gives on one: the work shares nothing but the
// snapshot it reads (run under a thread sanitizer, this is the test that finds a shared write).
#include "PageCorpus.h"

#include "common/qvToolbox.h"
#include "crawler/content/MailScan.h"
#include "crawler/content/PageWork.h"
#include "crawler/content/WorkerText.h"
#include "support/PageOfHost.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

namespace {

PageWork::Snapshot snapshot() {
    PageWork::Snapshot s = pageOfHTest(QStringLiteral("/docs/guide/"));
    for (const char* ext : {".html", ".png", ".gif", ".css", ".js"}) {
        s.rules.dataTypes.insert(QString::fromLatin1(ext));
        s.rules.linkTypes.insert(QString::fromLatin1(ext), qstrcmp(ext, ".html") != 0);
    }
    s.relink.host = "h.test";
    s.directory = s.where.folder;
    s.scanEmails = true;
    return s;
}

bool same(const PageWork::Result& a, const PageWork::Result& b) {
    if (a.page != b.page || a.title != b.title || a.emails != b.emails || a.links.follow != b.links.follow ||
        a.links.links.size() != b.links.links.size())
        return false;
    for (qsizetype i = 0; i < a.links.links.size(); ++i) {
        const PageLinks::Link& x = a.links.links[i];
        const PageLinks::Link& y = b.links.links[i];
        if (x.row != y.row || x.accepted != y.accepted || x.hostPath != y.hostPath ||
            x.pathArg != y.pathArg || x.secure != y.secure || x.askCancel != y.askCancel)
            return false;
    }
    return true;
}

} // namespace

TEST(PageWorkTest, ManyThreadsAtOnceGiveWhatOneGives) {
    const QList<QByteArray> pages = PageCorpus::pages(400);
    const PageWork::Snapshot shared = snapshot();
    std::vector<PageWork::Result> expected;
    for (const QByteArray& page : pages)
        expected.push_back(PageWork::run(page, shared));

    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            // Each thread walks the pages from its own place, so that different pages run at once.
            for (qsizetype k = 0; k < pages.size(); ++k) {
                const qsizetype i = (k + t * 37) % pages.size();
                if (!same(PageWork::run(pages[i], shared), expected[size_t(i)])) ++mismatches;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(mismatches.load(), 0);
}

TEST(PageWorkTest, ALargePageReLinkedBesideTheScansGivesTheStepsOneByOne) {
    // Well over the size from which re-linking runs on a thread of its own.
    const QList<QByteArray> pages = PageCorpus::pages(400);
    QByteArray body;
    for (qsizetype i = 0; body.size() <= 1100 * 1024; ++i)
        body += pages[i % pages.size()];
    const PageWork::Snapshot s = snapshot();
    const PageWork::Result result = PageWork::run(body, s);

    PageWork::Result steps;
    const QByteArray page = WorkerText::cleanPage(s.toUtf8 ? WorkerText::pageToUtf8(body) : body);
    steps.title = qvToolbox::HTML_GetPageTitleFromCode(page);
    const QByteArray bytes = s.toUtf8 ? WorkerText::pageToUtf8(page) : page;
    steps.links = PageLinks::discover(bytes, s.where, s.rules);
    steps.emails = MailScan::candidates(bytes);
    steps.page = Relink::page(page, s.directory, s.relink);
    EXPECT_GT(steps.links.links.size(), 1000);
    EXPECT_NE(steps.page, page); // re-linking changed something
    EXPECT_TRUE(same(result, steps));
}

TEST(PageWorkTest, WhatTheScansFoundIsHandedOverBeforeTheReLinkingRuns) {
    const QList<QByteArray> pages = PageCorpus::pages(400);
    QByteArray body;
    for (qsizetype i = 0; body.size() <= 1100 * 1024; ++i)
        body += pages[i % pages.size()];
    const PageWork::Snapshot s = snapshot();
    const PageWork::Result whole = PageWork::run(body, s);

    // The re-linking beside the scans is held until what they found has been handed over; had the work
    // waited for the re-linking first, it would have been let go late, after a second.
    std::function<void()> relinking;
    std::atomic<bool> handedOver{false};
    std::atomic<bool> relinkedBeforeHandOver{false};
    std::thread beside;
    const auto runner = [&](std::function<void()> task) {
        relinking = std::move(task);
        beside = std::thread([&] {
            for (int waited = 0; !handedOver && waited < 1000; ++waited)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            relinkedBeforeHandOver = !handedOver;
            relinking();
        });
        return true;
    };
    int handOvers = 0;
    PageWork::Result found;
    const PageWork::Result rest = PageWork::run(body, s, runner, [&](PageWork::Result&& early) {
        ++handOvers;
        found = std::move(early);
        handedOver = true;
    });
    beside.join();
    EXPECT_FALSE(relinkedBeforeHandOver);
    EXPECT_EQ(handOvers, 1);
    // Between them, the two parts hold what the work gives in one.
    EXPECT_TRUE(found.page.isEmpty());
    EXPECT_TRUE(rest.links.links.isEmpty());
    EXPECT_TRUE(rest.emails.isEmpty());
    PageWork::Result joined = found;
    joined.page = rest.page;
    EXPECT_TRUE(same(joined, whole));
}

TEST(PageWorkTest, ThePageReLinkedFromWhatDiscoveryReadIsThePageReLinkedAlone) {
    // The work re-links a page from the values its discovery read; the re-linking alone reads them
    // itself. Line ends to change and a base element (where the work reads the page again) included.
    int compared = 0;
    for (const QByteArray& page : PageCorpus::pages(600)) {
        for (const bool external : {false, true}) {
            PageWork::Snapshot s = snapshot();
            s.scanEmails = false;
            s.rules.allowExternal = external ? 1 : 0;
            s.relink.allowExternal = external;
            QByteArray crlf = page;
            crlf.replace("\n", "\r\n");
            for (const QByteArray& body : {page, crlf, QByteArray("<base href=\"/docs/\">") + page}) {
                const QByteArray alone = PageWork::relink(PageWork::clean(body, false), s);
                const PageWork::Result work = PageWork::run(body, s);
                ++compared;
                if (work.page != alone) {
                    ADD_FAILURE() << (external ? "other sites taken\n" : "") << PageCorpus::shown(body);
                    return;
                }
            }
        }
    }
    EXPECT_GT(compared, 3000);
}
