#pragma once
// A crawl queue behind a callback object, for worker tests: rows of 16 text columns and a picture, the
// cursor, claims and releases, and the records a test asks about (progress texts, errors, finishes, the
// byte total). It answers the callbacks as the crawl document does; NewURL admits each redirect target
// at most once. It can also stand in as the dispatch timer's crawl document.

#include "crawler/worker/HTTP_InterfaceHandler.h"
#include "crawler/worker/HTTP_Timer.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>

class HTTP_Socket;

class TestQueueHost : public HTTP_TimerTarget {
public:
    static constexpr int kColumns = 16;

    struct Row {
        std::array<QString, kColumns + 1> cells; // columns 1..16; 0 unused
        QString picture;                         // its name
        QString tag;                             // the tag of column 2
    };

    TestQueueHost();
    ~TestQueueHost() override;
    // The handlers point at this object.
    TestQueueHost(const TestQueueHost&) = delete;
    TestQueueHost& operator=(const TestQueueHost&) = delete;

    HTTP_InterfaceHandler handler;

    // ---- The queue -----------------------------------------------------------------------------------
    QList<Row> rows;
    qint64 cursor = 0;
    bool paused = false;
    bool cancelled = false;
    // Appends a waiting row for address (column 1 and 2, secure flag, referer); answers its index.
    qint64 addRow(const QString& address, const QString& referer = QString());
    // The crawl's start row for an "http://" address, already among the addresses seen, as a crawl's
    // start is.
    qint64 addStartRow(const QString& address, const QString& referer = QString());
    QString cell(qint64 row, int column) const { return rows.at(row).cells[column]; }
    void setCell(qint64 row, int column, const QString& text) { rows[row].cells[column] = text; }
    QString cell(qint64 row, QueueColumn column) const { return cell(row, int(column)); }
    void setCell(qint64 row, QueueColumn column, const QString& text) { setCell(row, int(column), text); }
    // Rows whose column 15 is empty.
    qint64 waitingRows() const;
    qint64 doneRows() const;
    // Column 1 of every row, in queue order.
    QStringList addresses() const;

    // ---- Records -------------------------------------------------------------------------------------
    QStringList progress;
    // Every UpdateListRow, as "row:column=text", in order.
    QStringList cellWrites;
    QStringList finishes;
    QList<qint64> doneRowsReported; // rows of FileDownloadDone, in order
    qint64 totalDownloaded = 0;
    qint64 errorCount = 0;
    QList<qint64> savedRows; // rows of FileSaved, in order
    qint64 cancelDumps = 0;
    qint64 getLastIndexCalls = 0;
    QSet<QString> seenUrls;
    QSet<QString> seenEmails;
    QSet<QString> redirectTargets;

    // ---- The pool, for tests that run several workers --------------------------------------------------
    QList<HTTP_Socket*> workers;
    qint64 highestWorkerNumber = 0;
    // True once a Finish arrived while no worker was connected (or still saving its ended run's page) and no
    // row waited.
    bool crawlOver = false;
    // Called after every Finish (for example to stop an event loop).
    std::function<void()> onFinish;

    qint64 Timer_QueueRowCount() override { return rows.size(); }
    qint64 Timer_HighestWorkerNumber() override { return highestWorkerNumber; }
    bool Timer_isPaused() override { return paused; }
    void Timer_ClearPaused() override { paused = false; }
    HTTP_Socket* Timer_Worker(qint64 i) override {
        return i >= 0 && i < workers.size() ? workers[i] : nullptr;
    }
    // The dispatch timer's caught failures, "tag - kind".
    QStringList timerFailures;
    void Timer_LogException(const QString& tag, const QString& kind) override {
        timerFailures << tag + QStringLiteral(" - ") + kind;
    }

private:
    void checkRow(qint64 row, qint64 column = 1) const;
};
