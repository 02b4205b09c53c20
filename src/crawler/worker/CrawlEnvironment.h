#pragma once
// What a crawl needs from outside itself, handed in by whoever runs it: the application shell builds one
// for the life of the process and gives it to every crawl document, which gives it to its workers; tests
// build their own. The crawl reaches no global object for any of these. Everything here is called on the
// event-loop thread.
//
// A member left unset behaves as said beside it, so a test sets only what it looks at.

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>

class CrawlEngine;
class CrawlSettingsFeed;

struct CrawlEnvironment {
    // ---- Logs and clock ----------------------------------------------------------------------------------
    // The error log: a failure of a logged kind (or a file failure with its path) under the routine's tag.
    // Unset: dropped.
    std::function<void(const QString& tag, const QString& kind)> logException;
    // The debug log, asked first whether it is kept: a trace line costs more to put together than most
    // of the calls that trace. Unset: not kept.
    std::function<bool()> debugLogKept;
    std::function<void(qint64 number, const QString& tag, const QString& text)> logDebug;
    // The local clock of the crawl logs and of the harvested-addresses file. Unset: the wall clock.
    std::function<QDateTime()> clock;

    // ---- The user and the desktop ------------------------------------------------------------------------
    // The user's cancel request (the system's cancel key chord), asked after each reception and by the
    // link scanners. Unset: never asked for.
    std::function<bool()> cancelChordPressed;
    // The system beep of a worker that gives up. Unset: silent.
    std::function<void()> beep;
    // Whether the application is the active one; the end of a crawl asks for attention when it is not.
    // Unset: active.
    std::function<bool()> applicationActive;

    // ---- The application's settings and records ----------------------------------------------------------
    // The application's crawl settings and their changes. Unset: the settings a worker has by itself.
    CrawlSettingsFeed* settings = nullptr;
    // The start addresses the application keeps for every window (index 0 unused, most recent first from
    // 1), and where a changed history goes (the application keeps and saves it). Unset: none, dropped.
    std::function<QStringList()> urlHistory;
    std::function<void(const QStringList& history)> storeUrlHistory;
    // Where a closing window's dump type goes back to. Unset: dropped.
    std::function<void(qint64 dumpType)> storeDumpType;

    // ---- Threads -----------------------------------------------------------------------------------------
    // The owner of the crawl's network, page-work and disk threads.
    CrawlEngine* engine = nullptr;

    // ---- Calls with the behaviour of an unset member -----------------------------------------------------
    void LogException(const QString& tag, const QString& kind) const {
        if (logException) logException(tag, kind);
    }
    bool DebugLogKept() const { return debugLogKept && logDebug && debugLogKept(); }
    QDateTime Now() const { return clock ? clock() : QDateTime::currentDateTime(); }
    bool CancelChordPressed() const { return cancelChordPressed && cancelChordPressed(); }
    void Beep() const {
        if (beep) beep();
    }
    bool ApplicationActive() const { return !applicationActive || applicationActive(); }
    QStringList UrlHistory() const { return urlHistory ? urlHistory() : QStringList{QString()}; }
    void StoreUrlHistory(const QStringList& history) const {
        if (storeUrlHistory) storeUrlHistory(history);
    }
    void StoreDumpType(qint64 dumpType) const {
        if (storeDumpType) storeDumpType(dumpType);
    }
};
