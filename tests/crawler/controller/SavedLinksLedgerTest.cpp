// What the crawl keeps of its saved pages' unsure links, and which pages its end writes again.
#include "crawler/controller/SavedLinks.h"

#include <QString>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

using Kind = UnsureLinks::Fate::Kind;

const QString kRoot = QStringLiteral("/dl/h.test");

// Adds to waiting a value of a page in kRoot leading to name, written as a path (or as its web address).
void addWaiting(UnsureLinks::Waiting& waiting, const QString& name, bool web = false) {
    Relink::Unsure told;
    told.savedFrom = QStringLiteral("h.test/") + name;
    told.written = name.toUtf8();
    told.fallback = "http://h.test/" + name.toUtf8();
    waiting.told.append(told);
    waiting.values.push_back({waiting.told.size() - 1, web});
}

// A page's values leading to names, all written as paths (or all as web addresses).
UnsureLinks::Waiting waitingFor(std::initializer_list<QString> names, bool web = false) {
    UnsureLinks::Waiting waiting;
    for (const QString& name : names)
        addWaiting(waiting, name, web);
    return waiting;
}

QString page(int n) {
    return kRoot + QStringLiteral("/p") + QString::number(n) + QStringLiteral(".html");
}

} // namespace

TEST(SavedLinksLedger, AFileSavedWhereThePathsLeadLetsItsWaitersGoAndOnlyWhatEndedElsewhereIsWrittenAgain) {
    SavedLinks::Ledger ledger;
    // Pages 1 to 3 wait on a.html, b.gif and c.html; page 4 holds d.gif's web address (not asked).
    for (int n = 1; n <= 3; ++n)
        ledger.pageSaved(UnsureLinks::Account::kNoPage, page(n), waitingFor({QStringLiteral("a.html"), QStringLiteral("b.gif"),
                                              QStringLiteral("c.html")}));
    ledger.pageSaved(UnsureLinks::Account::kNoPage, page(4), waitingFor({QStringLiteral("d.gif")}, true));
    EXPECT_EQ(ledger.waitingLinks(), 10);

    // a.html comes where the paths lead; b.gif's row fails; c.html redirects to e.html, which comes; d.gif
    // comes after all (another page asked for it).
    ledger.saved(QStringLiteral("h.test/a.html"), kRoot + QStringLiteral("/a.html"));
    EXPECT_EQ(ledger.waitingLinks(), 7);
    ledger.ended(QStringLiteral("h.test/b.gif"));
    ledger.moved(QStringLiteral("h.test/c.html"), QStringLiteral("h.test/e.html"));
    ledger.saved(QStringLiteral("h.test/e.html"), kRoot + QStringLiteral("/e.html"));
    ledger.saved(QStringLiteral("h.test/d.gif"), kRoot + QStringLiteral("/d.gif"));

    // What a page saved now learns at once.
    EXPECT_EQ(ledger.fateOf(QStringLiteral("h.test/a.html")).kind, Kind::Saved);
    EXPECT_TRUE(ledger.fateOf(QStringLiteral("h.test/a.html")).direct);
    EXPECT_EQ(ledger.fateOf(QStringLiteral("h.test/b.gif")).kind, Kind::Ended);
    const UnsureLinks::Fate moved = ledger.fateOf(QStringLiteral("h.test/c.html"));
    EXPECT_EQ(moved.kind, Kind::Saved);
    EXPECT_FALSE(moved.direct);
    EXPECT_EQ(moved.file, kRoot + QStringLiteral("/e.html"));
    EXPECT_EQ(ledger.fateOf(QStringLiteral("h.test/never.html")).kind, Kind::Unknown);

    const SavedLinks::Work work = ledger.takeWork();
    ASSERT_EQ(work.pages.size(), 4u);
    for (const SavedLinks::PageFix& fix : work.pages) {
        QStringList what;
        for (const quint32 at : fix.changes) {
            const SavedLinks::Change& change = (*work.changes)[at];
            what << change.expected.mid(kRoot.size() + 1) + QString::fromLatin1(change.fromWeb ? "<web->" : "->") +
                        (change.file.isEmpty() ? QString::fromUtf8(change.fallback) : change.file.mid(kRoot.size() + 1));
        }
        what.sort();
        if (fix.path == page(4))
            EXPECT_EQ(what, QStringList{QStringLiteral("d.gif<web->d.gif")});
        else
            EXPECT_EQ(what, (QStringList{QStringLiteral("b.gif->http://h.test/b.gif"), QStringLiteral("c.html->e.html")}))
                << fix.path.toStdString();
    }
    // The account starts anew.
    EXPECT_EQ(ledger.waitingLinks(), 0);
    EXPECT_TRUE(ledger.takeWork().isEmpty());
}

TEST(SavedLinksLedger, WhatIsKeptIsBoundedByTheFilesStillToComeNotByTheLinksSeen) {
    SavedLinks::Ledger ledger;
    // A thousand pages, each linking the same 150 files; each file comes after the first 50 pages.
    constexpr int kFiles = 150;
    for (int n = 0; n < 1000; ++n) {
        if (n == 50) {
            EXPECT_EQ(ledger.waitingLinks(), 50 * kFiles);
        }
        UnsureLinks::Waiting waiting;
        for (int f = 0; f < kFiles; ++f) {
            const QString name = QStringLiteral("f") + QString::number(f) + QStringLiteral(".html");
            if (n == 50) ledger.saved(QStringLiteral("h.test/") + name, kRoot + u'/' + name);
            if (ledger.fateOf(QStringLiteral("h.test/") + name).kind == Kind::Unknown) addWaiting(waiting, name);
        }
        ledger.pageSaved(UnsureLinks::Account::kNoPage, page(n), waiting);
    }
    EXPECT_EQ(ledger.waitingLinks(), 0);
    EXPECT_TRUE(ledger.takeWork().isEmpty());
}

TEST(SavedLinksLedger, PagesToldOnTheDiskThreadsWhileRowsEndOnTheWindowsThreadWaitOnlyOnWhatDidNotCome) {
    // Four disk threads save 200 pages each, every page linking 50 of 500 files, asking what is known of
    // each and telling the account what still waits; meanwhile the window's thread sees the files come,
    // but for every 50th, whose row ends without one. Half the pages hold their links as paths, which wait
    // from the moment they are asked; half as web addresses, told once the page is in place.
    SavedLinks::Ledger ledger;
    constexpr int kFiles = 500;
    constexpr int kThreads = 4;
    constexpr int kPages = 200;
    const auto name = [](int f) { return QStringLiteral("f") + QString::number(f) + QStringLiteral(".html"); };
    const auto ends = [](const QString& text) {
        return text.section(u'f', -1).section(u'.', 0, 0).toInt() % 50 == 0;
    };
    std::atomic<int> waiting{0};
    std::vector<std::thread> disk;
    for (int t = 0; t < kThreads; ++t)
        disk.emplace_back([&, t] {
            for (int p = 0; p < kPages; ++p) {
                const int n = t * kPages + p;
                const bool web = n % 2 == 1;
                UnsureLinks::Waiting told;
                for (int k = 0; k < 50; ++k)
                    addWaiting(told, name((n * 7 + k * 10) % kFiles), web);
                for (const UnsureLinks::Waiting::Value& value : told.values)
                    told.told.setWeb(value.told, web);
                std::vector<UnsureLinks::Fate> fates;
                const quint32 number = ledger.fatesOf(told.told, kRoot, fates);
                UnsureLinks::Waiting still;
                still.told = told.told;
                bool waits = false;
                for (qsizetype i = 0; i < told.told.size(); ++i) {
                    const UnsureLinks::Fate& fate = fates[size_t(i)];
                    EXPECT_EQ(fate.waits, !web && fate.kind == Kind::Unknown);
                    waits = waits || fate.waits;
                    if (fate.kind != Kind::Unknown) continue;
                    if (web) still.values.push_back({i, true});
                    // A path waits on a file that never comes; a web address on any still to come.
                    if (web || ends(told.told.savedFrom(i).toString())) ++waiting;
                }
                // A number only for a page that waits already.
                EXPECT_EQ(number != UnsureLinks::Account::kNoPage, waits);
                ledger.pageSaved(number, page(n), still);
            }
        });
    for (int f = 0; f < kFiles; ++f) {
        if (f % 50 == 0)
            ledger.ended(QStringLiteral("h.test/") + name(f));
        else
            ledger.saved(QStringLiteral("h.test/") + name(f), kRoot + u'/' + name(f));
    }
    for (std::thread& thread : disk)
        thread.join();
    // What came where the paths lead let their pages go, whenever it came.
    EXPECT_EQ(ledger.waitingLinks(), waiting.load());
    // At the end a path to what never came goes to the web, and a web address to what came to its file.
    const SavedLinks::Work work = ledger.takeWork();
    EXPECT_FALSE(work.isEmpty());
    for (const SavedLinks::PageFix& fix : work.pages)
        for (const quint32 at : fix.changes) {
            const SavedLinks::Change& change = (*work.changes)[at];
            SCOPED_TRACE(change.expected.toStdString());
            EXPECT_EQ(change.file.isEmpty(), !change.fromWeb);
            EXPECT_EQ(ends(change.expected), !change.fromWeb);
        }
}
