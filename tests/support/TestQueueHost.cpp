/*
 * Plays the crawl's queue in memory by filling every callback of the handler with a lambda over
 * this object's rows, counters and worker list. Column 15 carries a row's state: empty means
 * waiting, a worker's number means claimed, and the done text means finished, whether by success
 * or by error. A row is appended, claimed by SelectionLock, then either finished or given back by
 * SelectionRelease. Nothing here locks, so calls must not overlap between threads.
 */
#include "support/TestQueueHost.h"

#include "common/Failures.h"
#include "common/Texts.h"
#include "crawler/worker/HTTP_Socket.h"

TestQueueHost::TestQueueHost() {
    using H = HTTP_InterfaceHandler;
    // The report is recorded even for a row already done, so a test can notice a second one, but
    // only the first outcome changes the cells. A size of 1536 bytes shows as "1.5 KB".
    handler.FileDownloadDone = [this](H&, qint64 row, const QString& type, const QString&, qint64 size) {
        checkRow(row);
        doneRowsReported.append(row);
        if (cell(row, 15) == Multilingua::kDone()) return;
        setCell(row, 15, Multilingua::kDone());
        setCell(row, 3, type);
        setCell(row, 4, QString::number(double(size) / 1024.0, 'f', 1) + QStringLiteral(" KB"));
    };
    handler.UpdateProgress = [this](H&, const QString& text) { progress.append(text); };
    handler.NewURL = [this](H&, const QString& tagAddress, const QString& full, const QString&,
                            const QString& referer, qint64 secure) {
        // A redirect target (its tag is the full address) is admitted once per crawl, so no redirect
        // loop can grow the queue.
        if (tagAddress == full) {
            // Compared in lower case, so targets that differ only in letter case count as one; a
            // repeat is dropped without adding a row.
            if (redirectTargets.contains(full.toLower())) return;
            redirectTargets.insert(full.toLower());
        }
        const qint64 row = addRow(full, referer);
        rows[row].tag = tagAddress;
        // Replaces the flag addRow derived from the address's scheme with the one the worker
        // passed.
        setCell(row, 9, QString::number(secure));
        setCell(row, 4, Multilingua::kQueued());
    };
    // A claim on a row that is claimed or done changes nothing and reports nothing; the number in
    // column 15 tells who holds the row.
    handler.SelectionLock = [this](H&, qint64 row, qint64 worker) {
        checkRow(row);
        if (!cell(row, 15).isEmpty()) return;
        setCell(row, 15, QString::number(worker));
        setCell(row, 3, QString());
        setCell(row, 4, QStringLiteral("[%1] ").arg(worker) + GenericLabels::kActivated());
    };
    handler.SelectionRelease = [this](H&, qint64 worker, qint64 row) {
        const QString own = QString::number(worker);
        // Looks only near the work: with the cursor at 100 and row 110, it covers rows 75 to 135,
        // cut off at the ends of the queue. Rows of other workers and finished rows keep their
        // state; the worker's own become waiting again.
        for (qint64 r = qMax<qint64>(0, cursor - 25); r <= row + 25 && r < rows.size(); ++r) {
            if (cell(r, 15) != own) continue;
            setCell(r, 3, QString());
            setCell(r, 4, QString());
            setCell(r, 15, QString());
        }
    };
    // A window that is never busy: every turn at once, without a deadline.
    handler.RunInTurns = [](H&, std::function<bool(const QDeadlineTimer&)> step) {
        // The step answers true when its work is complete, so everything is done before RunInTurns
        // returns; a step that never answers true would loop forever.
        while (!step(QDeadlineTimer(QDeadlineTimer::Forever))) {
        }
    };
    handler.Finish = [this](H&, const QString& message, const QString&) {
        finishes.append(message);
        bool anyConnected = false;
        for (HTTP_Socket* w : std::as_const(workers))
            if (w && (w->isConnected || w->isFinishingPage())) anyConnected = true;
        // Claimed rows do not count as waiting, so the workers have to be checked as well.
        // crawlOver is set before onFinish runs, which lets that callback read it.
        if (!anyConnected && waitingRows() == 0) crawlOver = true;
        if (onFinish) onFinish();
    };
    handler.UpdateListRow = [this](H&, qint64 row, qint64 column, const QString& text) {
        checkRow(row, column);
        // Recorded before it is stored: row 2, column 4 and text "x" give "2:4=x".
        cellWrites.append(QStringLiteral("%1:%2=").arg(row).arg(column) + text);
        setCell(row, int(column), text);
    };
    handler.GetListCount = [this](H&) { return qint64(rows.size()); };
    handler.GetListData = [this](H&, qint64 row, qint64 column) {
        checkRow(row, column);
        return cell(row, int(column));
    };
    handler.UpdateDocumentIcon = [](H&, const QString&, const QString&) {};
    handler.SetListRowPicture = [this](H&, qint64 row, const QString& picture) {
        checkRow(row);
        rows[row].picture = picture;
    };
    // The blank row has an empty column 15, so it counts as waiting at once.
    handler.AddRowToList = [this](H&) {
        rows.append(Row());
        return qint64(rows.size() - 1);
    };
    handler.UpdateTotalDownloaded = [this](H&, qint64 size) { totalDownloaded += size; };
    handler.CancelDump = [this](H&) {
        ++cancelDumps;
        // Set before the workers are told, so one that asks isCancelled during its Cancel already
        // gets true.
        cancelled = true;
        for (HTTP_Socket* w : std::as_const(workers))
            if (w) w->Cancel();
    };
    handler.IncrementErrorCount = [this](H&) { ++errorCount; };
    // Asking also records: the first question about an address answers false, later ones true.
    // Letter case is ignored here, but not in isURLDuplicate.
    handler.isEmailDuplicate = [this](H&, const QString& address, const QString&, const QString&) {
        if (seenEmails.contains(address.toLower())) return true;
        seenEmails.insert(address.toLower());
        return false;
    };
    handler.isURLDuplicate = [this](H&, const QString& address) {
        if (seenUrls.contains(address)) return true;
        seenUrls.insert(address);
        return false;
    };
    handler.FileSaved = [this](H&, qint64 row, const QString&) { savedRows.append(row); };
    handler.FileDownloadError = [this](H&, qint64 row, qint64 code, const QString& text, qint64 kind) {
        checkRow(row);
        // The first outcome stands, so an error arriving after the row is done is ignored.
        // Otherwise the error marks the row done too, which takes it out of the waiting rows.
        if (cell(row, 15) == Multilingua::kDone()) return;
        setCell(row, 15, Multilingua::kDone());
        rows[row].picture = QStringLiteral("IconAlert");
        setCell(row, 3, text);
        setCell(row, 4, QStringLiteral("[") + GenericStrings::kError() + QStringLiteral(" %1]").arg(code));
        setCell(row, 13, GenericStrings::kError());
        setCell(row, 14, QString::number(kind));
    };
    handler.GetLastIndex = [this](H&) {
        ++getLastIndexCalls;
        for (qint64 r = cursor; r < rows.size(); ++r) {
            if (cell(r, 15) != Multilingua::kDone()) {
                // The cursor stops one row before the first unfinished one, claimed rows included:
                // with rows 0 to 3 done and row 4 waiting, the answer is 3. If no row is left, the
                // cursor stays put.
                cursor = r > 0 ? r - 1 : 0;
                return cursor;
            }
        }
        return cursor;
    };
    handler.isPaused = [this](H&) { return paused; };
    handler.isCancelled = [this](H&) { return cancelled; };
    handler.UpdateSecure = [](H&, bool) {};
    handler.isEmailValid = [](H&, const QString& address, const QString&, const QString&, qint64) {
        return address.contains(QLatin1Char('@'));
    };
}

TestQueueHost::~TestQueueHost() = default;

qint64 TestQueueHost::addStartRow(const QString& address, const QString& referer) {
    // Stored without its first seven characters, the scheme; isURLDuplicate finds it only when
    // asked in that same form.
    seenUrls.insert(address.mid(QLatin1String("http://").size()));
    return addRow(address, referer);
}

qint64 TestQueueHost::addRow(const QString& address, const QString& referer) {
    Row row;
    row.cells[1] = address;
    row.cells[2] = address;
    row.cells[9] = address.startsWith(QLatin1String("https://"), Qt::CaseInsensitive) ? QStringLiteral("1")
                                                                                      : QStringLiteral("0");
    row.cells[10] = referer;
    rows.append(row);
    return rows.size() - 1;
}

qint64 TestQueueHost::waitingRows() const {
    qint64 n = 0;
    for (const Row& r : rows)
        if (r.cells[15].isEmpty()) ++n;
    return n;
}

// Claimed rows are in neither count, so waitingRows and doneRows together can be fewer than the
// rows.
qint64 TestQueueHost::doneRows() const {
    qint64 n = 0;
    for (const Row& r : rows)
        if (r.cells[15] == Multilingua::kDone()) ++n;
    return n;
}

QStringList TestQueueHost::addresses() const {
    QStringList out;
    for (const Row& r : rows)
        out.append(r.cells[1]);
    return out;
}

// Handlers call this before touching the row, so a bad index throws with the queue unchanged.
// Column 0 is refused although the array has a slot for it.
void TestQueueHost::checkRow(qint64 row, qint64 column) const {
    if (row < 0 || row >= rows.size() || column < 1 || column > kColumns) throw OutOfBoundsException();
}
