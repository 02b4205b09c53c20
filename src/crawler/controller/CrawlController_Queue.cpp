// The crawl document's answers to its workers: the queue rows, claiming and releasing them, admitting
// discovered addresses, recording results, progress and rate, and the e-mail records.
#include "common/Failures.h"
#include "common/Texts.h"
#include "crawler/content/PageLinks.h"
#include "crawler/controller/CrawlController.h"
#include "crawler/controller/MaskFormat.h"
#include "crawler/worker/HTTP_Socket.h"
#include "crawler/worker/PictureNames.h"
#include "settings/FileTypeNames.h"

#include <climits>
#include <cmath>

namespace {
// Narrows a worker's 64-bit row or column to the int the queue model takes. A negative value or
// one above INT_MAX throws instead of wrapping: 4294967296 would otherwise become 0 on common
// platforms and hit the first row. The upper limit is INT_MAX, not the number of rows in the
// queue.
int rowIndex(qint64 value) {
    if (value < 0 || value > INT_MAX) throw OutOfBoundsException();
    return int(value);
}

// How far before the cursor (and after a worker's row) the walks look.
constexpr qint64 kWalkReach = 25;
} // namespace

// ---- Rows -------------------------------------------------------------------------------------------------

qint64 CrawlController::InterfaceHandler_GetListCount(HTTP_InterfaceHandler&) {
    return m_queue->count();
}

// Both numbers go through rowIndex, so a column out of int range throws just as a row does, before
// the queue is touched.
QString CrawlController::InterfaceHandler_GetListData(HTTP_InterfaceHandler&, qint64 row, qint64 column) {
    return m_queue->cell(rowIndex(row), rowIndex(column));
}

void CrawlController::InterfaceHandler_UpdateListRow(HTTP_InterfaceHandler&, qint64 row, qint64 column,
                                                     const QString& text) {
    m_queue->setCell(rowIndex(row), rowIndex(column), text);
}

void CrawlController::InterfaceHandler_SetListRowPicture(HTTP_InterfaceHandler&, qint64 row,
                                                         const QString& picture) {
    m_queue->setPicture(rowIndex(row), picture);
}

qint64 CrawlController::InterfaceHandler_AddRowToList(HTTP_InterfaceHandler&) {
    return m_queue->appendRow();
}

// ---- Cursor, claims and releases --------------------------------------------------------------------------

qint64 CrawlController::InterfaceHandler_GetLastIndex(HTTP_InterfaceHandler&) {
    // The first row not done from the cursor on comes from the queue's index, so a long run of finished
    // rows costs nothing and the event loop never has to run in the middle of a worker's call.
    const qint64 from = Status_CurrentIndex;
    // Covers the empty queue too: with a count of 0 and the cursor at 0, the test is 0 > -1 and
    // the cursor comes back unchanged.
    if (from > m_queue->count() - 1) return Status_CurrentIndex;
    const int notDone = m_queue->firstNotDoneFrom(int(qMax<qint64>(0, from)));
    // A negative answer means every row from the cursor on is done, so the cursor stays where it
    // is.
    if (notDone < 0) return Status_CurrentIndex;
    // The cursor rests one row before the first unfinished one, or on row 0 when that row is
    // itself unfinished. With the cursor at 5 and rows 5 to 7 done, the index gives 8 and the
    // cursor becomes 7; asking again from 7 gives 8 and then 7 once more, so repeated calls
    // settle.
    Status_CurrentIndex = notDone == 0 ? 0 : notDone - 1;
    return Status_CurrentIndex;
}

// Claims a row by writing the worker's number into its State cell. Only a row whose State is empty
// can be claimed, so one held by another worker or already done stays as it is. Nothing is
// returned either way: the State cell is what tells who holds the row.
void CrawlController::InterfaceHandler_SelectionLock(HTTP_InterfaceHandler&, qint64 row, qint64 worker) {
    const int r = rowIndex(row);
    if (!m_queue->cell(r, QueueColumn::State).isEmpty()) return;
    const QString number = QString::number(worker);
    m_queue->setCell(r, QueueColumn::State, number);
    m_queue->setCell(r, QueueColumn::Detail, QString());
    m_queue->setCell(r, QueueColumn::Status,
                     QLatin1Char('[') + number + QStringLiteral("] ") + GenericLabels::kActivated());
}

// Undoes SelectionLock for one worker, within a window of rows around the cursor and the worker's
// own row. With the cursor at 100 and the worker on row 60, the window runs from 35 to 85; with
// the cursor at 40 it runs from 15 to 85.
void CrawlController::InterfaceHandler_SelectionRelease(HTTP_InterfaceHandler&, qint64 worker, qint64 row) {
    // The window starts below the worker's own row when that lies below the cursor, so no claim of a
    // closing worker is left behind where no walk will find it.
    const qint64 from = qMax<qint64>(0, qMin(Status_CurrentIndex, row) - kWalkReach);
    const qint64 to = qMin<qint64>(row + kWalkReach, m_queue->count() - 1);
    // An empty queue makes the upper end -1 and so ends here. The worker number is checked before
    // the cast below, since a narrowed number could match the claims of a different worker.
    if (from > to || worker < 0 || worker > INT_MAX) return;
    for (int r : m_queue->claimsOf(int(worker), int(from), int(to))) {
        m_queue->setCell(r, QueueColumn::Detail, QString());
        m_queue->setCell(r, QueueColumn::Status, QString());
        // State is cleared last, because an empty State is what lets SelectionLock take the row
        // again; by then the old texts are gone.
        m_queue->setCell(r, QueueColumn::State, QString());
    }
}

// ---- Admission --------------------------------------------------------------------------------------------

bool CrawlController::InterfaceHandler_isURLDuplicate(HTTP_InterfaceHandler&, const QString& address) {
    const QByteArray key = PageLinks::addressKey(address);
    if (gAddressBase.contains(key)) return true;
    // Asking also records: the first call for a key answers false and stores it, and each later
    // call with the same key answers true. A caller that asks twice about one new address would
    // therefore see it as a duplicate the second time.
    gAddressBase.insert(key);
    return false;
}

void CrawlController::InterfaceHandler_NewURL(HTTP_InterfaceHandler&, const QString& address,
                                              const QString& fullAddress, const QString&,
                                              const QString& referer, qint64 secure) {
    // A redirect names its target in full as both addresses. Each target is queued once per crawl, so two
    // pages that redirect to each other cannot grow the queue forever; the scheme is part of the key, so an
    // upgrade from http to https is still followed.
    if (address == fullAddress) {
        // The whole address is case-folded, path included, so two targets that differ only in
        // letter case count as one. Ordinary links, whose two addresses differ, never enter this
        // set.
        const QString key = fullAddress.toCaseFolded();
        if (m_redirectTargets.contains(key)) return;
        m_redirectTargets.insert(key);
    }
    const int r = m_queue->appendRow(QString());
    m_queue->setCell(r, QueueColumn::Address, fullAddress);
    m_queue->setCell(r, QueueColumn::Shown, fullAddress);
    // The visible columns carry the full address, while the address as the caller passed it
    // travels along as the row's tag.
    m_queue->setTag(r, address);
    m_queue->setCell(r, QueueColumn::Status, Multilingua::kQueued());
    m_queue->setCell(r, QueueColumn::Referer, referer);
    m_queue->setCell(r, QueueColumn::Secure, QString::number(secure));
}

// ---- Results ----------------------------------------------------------------------------------------------

namespace {
// Moves the selection to the row after the one just finished, or keeps it there when that row is
// the last. With 10 rows, finishing row 3 selects 4, and finishing row 9 selects 9 again. The
// queue's count() can run ahead of rowCount(), which is why a flush may be needed first.
void followSelection(CrawlView* view, QueueModel* queue, int row) {
    const int n = queue->count();
    const int selected = row + 1 <= n - 1 ? row + 1 : row;
    // The list can only select a row it has been told about.
    if (selected >= queue->rowCount()) queue->flush();
    view->selectQueueRow(selected);
}
} // namespace

void CrawlController::InterfaceHandler_FileDownloadDone(HTTP_InterfaceHandler&, qint64 row,
                                                        const QString& contentType, const QString& fileName,
                                                        qint64 bytes) {
    guarded(QStringLiteral("[InterfaceHandler] FileDownloadDone (method)"), [&] {
        const int r = rowIndex(row);
        // The first result for a row is final. A second report, whether success or error, changes
        // no cell and is not counted again in TotalFilesDumped.
        if (m_queue->isDone(r)) return;
        m_queue->setCell(r, QueueColumn::State, Multilingua::kDone());
        showFileTypePicture(contentType, fileName);
        m_queue->setPicture(r, QStringLiteral("IconOK"));
        m_queue->setCell(r, QueueColumn::Detail, contentType);
        // The size is shown in units of 1024 bytes, so 1536 bytes are formatted from 1.5.
        m_queue->setCell(r, QueueColumn::Status,
                         FormatMask(double(bytes) / 1024.0, QStringLiteral("###,###.0")) + QLatin1Char(' ') +
                             GenericStrings::kKBytes());
        // The count must rise before the progress bar is updated, since the percentage is computed
        // from it.
        ++TotalFilesDumped;
        Interface_UpdateProgressBar();
        followSelection(m_view, m_queue, r);
    });
}

void CrawlController::InterfaceHandler_FileDownloadError(HTTP_InterfaceHandler&, qint64 row,
                                                         qint64 statusCode, const QString& text,
                                                         qint64 kind) {
    guarded(QStringLiteral("[InterfaceHandler] FileDownloadError (method)"), [&] {
        const int r = rowIndex(row);
        if (m_queue->isDone(r)) return;
        // A failed row gets the same State as a successful one, so it also counts as progress.
        // What sets it apart is the picture, the status text and the ErrorMarker cell.
        m_queue->setCell(r, QueueColumn::State, Multilingua::kDone());
        m_queue->setPicture(r, QStringLiteral("IconAlert"));
        m_queue->setCell(r, QueueColumn::Detail, text);
        m_queue->setCell(r, QueueColumn::Status,
                         QLatin1Char('[') + GenericStrings::kError() + QLatin1Char(' ') +
                             QString::number(statusCode) + QLatin1Char(']'));
        m_queue->setCell(r, QueueColumn::ErrorMarker, GenericStrings::kError());
        // This column receives the kind argument as a number; nothing is counted up here.
        m_queue->setCell(r, QueueColumn::Retries, QString::number(kind));
        ++TotalFilesDumped;
        Interface_UpdateProgressBar();
        followSelection(m_view, m_queue, r);
    });
}

void CrawlController::InterfaceHandler_IncrementErrorCount(HTTP_InterfaceHandler&) {
    // This counter is independent of FileDownloadError, which does not raise it, so a caller that
    // wants both the row marked and the total raised has to make both calls.
    ++HTTP_Errors;
    m_view->setLabelText(CrawlView::Label::ED_Errors, QString::number(HTTP_Errors));
}

void CrawlController::InterfaceHandler_UpdateTotalDownloaded(HTTP_InterfaceHandler&, qint64 bytes) {
    // Only the sum changes here; the average rate picks it up the next time
    // Interface_UpdateRateData runs.
    TotalDownloaded += bytes;
}

// ---- Progress and rate ------------------------------------------------------------------------------------

void CrawlController::InterfaceHandler_UpdateProgress(HTTP_InterfaceHandler&, const QString& text) {
    guarded(QStringLiteral("[HTTP_Socket] UpdateProgressData (method)"), [&] {
        using L = CrawlView::Label;
        // Each label is written only when its text differs, which spares needless updates. The
        // comparison ignores case, so a change of letter case alone is not shown.
        if (m_view->labelText(L::ST_ConnectionStatus).compare(text, Qt::CaseInsensitive) != 0)
            m_view->setLabelText(L::ST_ConnectionStatus, text);
        const QString& count = downloadCountText();
        if (m_view->labelText(L::ST_DownloadCount).compare(count, Qt::CaseInsensitive) != 0)
            m_view->setLabelText(L::ST_DownloadCount, count);
        // The general status shows what follows the last slash: a text ending in "/docs/page.html"
        // gives "page.html". A text that ends in a slash, or has none, gives "/".
        const qsizetype slash = text.lastIndexOf(QLatin1Char('/'));
        QString fileName = slash >= 0 ? text.mid(slash + 1).trimmed() : QString();
        if (fileName.isEmpty()) fileName = QStringLiteral("/");
        if (m_view->labelText(L::ST_GeneralStatus).compare(fileName, Qt::CaseInsensitive) != 0)
            m_view->setLabelText(L::ST_GeneralStatus, fileName);
        Interface_UpdateRateData();
    });
}

void CrawlController::Interface_UpdateRateData() {
    guarded(QStringLiteral("[Dlg_Harvelon] UpdateRateData (method)"), [&] {
        using L = CrawlView::Label;
        StopChrono = ticks();
        qint64 current = 0;
        // The upper bound is inclusive, so a setting of 4 covers slots 0 to 4, limited by the size
        // of the list. Empty slots are skipped.
        for (qint64 i = 0; i <= m_settings->Prefs_Connections && i < HTTPSocket.size(); ++i)
            if (HTTPSocket[int(i)]) current += HTTPSocket[int(i)]->BytesInHand();
        if (current != m_currentBytes) {
            // These limits must match those in Figures::currentText, or the unit would not fit the
            // number beside it. 1023 stays in bytes, 1024 starts kilobytes, and 1024000 already
            // switches to megabytes because 1024000 / 1024 reaches 1000, which keeps the kilobyte
            // figure below four digits.
            if (current < 1024)
                m_currentUnit = GenericStrings::kBytes();
            else if (current >= 1048576 || current / 1024 >= 1000)
                m_currentUnit = GenericStrings::kMBytes();
            else
                m_currentUnit = GenericStrings::kKBytes();
            m_currentBytes = current;
        }
        // The figures are formatted when the window shows them: a busy crawl reports many times per frame.
        m_view->setLabelFigure(L::StaticCurrentRate,
                               [figures = m_figures, current] { return figures->currentText(current); });
        m_view->setLabelText(L::StaticText5, m_currentUnit);
        // A tick difference of 90 gives 1.5, which the rounding below shows as 2. The average rate
        // uses the unrounded value.
        Tiempo = double(StopChrono - StartChrono) / 60.0;
        const qint64 seconds = qRound64(Tiempo);
        if (seconds != m_shownSeconds) {
            m_secondsText = QString::number(seconds);
            m_shownSeconds = seconds;
        }
        m_view->setLabelText(L::StaticTiempo, m_secondsText);
        // At zero elapsed time the rate label is left alone, because rateText divides by this
        // value. The total and the time are captured by value, so a figure formatted later still
        // belongs to this moment.
        if (Tiempo != 0)
            m_view->setLabelFigure(L::StaticRate,
                                   [figures = m_figures, total = TotalDownloaded, tiempo = Tiempo] {
                                       return figures->rateText(total, tiempo);
                                   });
    });
}

// Formats the byte count once per distinct value and keeps the text for repeated calls. It returns
// a reference to the kept text, which the next different value overwrites; the label's lambda
// returns it by value and so hands out a copy.
const QString& CrawlController::Figures::currentText(qint64 current) {
    if (current != currentBytes) {
        if (current < 1024)
            currentFigure = FormatMask(double(current), QStringLiteral("###,###,###"));
        else if (current >= 1048576 || current / 1024 >= 1000)
            currentFigure = FormatMask(double(current) / 1048576.0, QStringLiteral("###,###,###.0"));
        else
            currentFigure = FormatMask(double(current) / 1024.0, QStringLiteral("###,###,###.0"));
        currentBytes = current;
    }
    return currentFigure;
}

// Average rate in units of 1024 bytes: 3072000 bytes over 10 seconds gives 300. The time must not
// be zero. The text is kept until the total or the time changes.
const QString& CrawlController::Figures::rateText(qint64 total, double tiempo) {
    if (total != rateBytes || tiempo != rateTiempo) {
        rate = FormatMask(double(total) / tiempo / 1024.0, QStringLiteral("###,###.#0"));
        rateBytes = total;
        rateTiempo = tiempo;
    }
    return rate;
}

void CrawlController::Interface_UpdateProgressBar() {
    guarded(QStringLiteral("[Dlg_Harvelon] UpdateProgressBar (method)"), [&] {
        const int rows = m_queue->count();
        // Rounded down, so 100 appears only once the finished count reaches the row count: 199 of
        // 200 gives 99. An empty queue counts as 0 and avoids the division.
        const double percent = rows > 0 ? std::floor(double(TotalFilesDumped) / double(rows) * 100.0) : 0.0;
        // The bar never steps back when new links enlarge the queue. After 5 of 10 rows it shows
        // 50; at 6 of 20 the result is 30, so the maximum becomes 0 instead, and only 11 of 20,
        // which is 55, sets a value again. The maximum is restored before the value because the
        // other branch may have left it at 0.
        if (percent > m_lastPercent) {
            m_view->setProgressMaximum(100);
            m_view->setProgressValue(percent);
            m_lastPercent = percent;
        } else {
            m_view->setProgressMaximum(0);
        }
    });
}

void CrawlController::InterfaceHandler_UpdateDocumentIcon(HTTP_InterfaceHandler&, const QString& contentType,
                                                          const QString& fileName) {
    showFileTypePicture(contentType, fileName);
}

void CrawlController::showFileTypePicture(const QString& contentType, const QString& fileName) {
    m_view->setCanvasPicture(CrawlView::Canvas::Canvas1, fileTypePicture(contentType, fileName));
}

// Works in two steps: the content type and name are turned into a sample file name with the help
// of the user's type map, and that name then selects the picture.
QString CrawlController::fileTypePicture(const QString& contentType, const QString& name) const {
    return PictureNames::fileType(
        FileTypeIcons::sampleFileName(m_settings->Prefs_etx_map, contentType, name));
}

// Builds the "finished/queued" text, such as 12/340, and rebuilds it only when one of the two
// numbers has changed. The returned reference points at the member, so a later call can change the
// text behind it.
const QString& CrawlController::downloadCountText() {
    const qint64 rows = m_queue->count();
    if (TotalFilesDumped != m_countFiles || rows != m_countRows) {
        // The two figures change at different times (a file finishes, a link is queued): each is
        // formatted only when it changed.
        if (TotalFilesDumped != m_countFiles)
            m_countFilesText = FormatMask(double(TotalFilesDumped), QStringLiteral("###,###,###"));
        if (rows != m_countRows) m_countRowsText = FormatMask(double(rows), QStringLiteral("###,###,###"));
        m_countText = m_countFilesText + QLatin1Char('/') + m_countRowsText;
        // Both remembered numbers are updated only after the comparisons above, which need the old
        // values to tell which half to format.
        m_countFiles = TotalFilesDumped;
        m_countRows = rows;
    }
    return m_countText;
}

void CrawlController::InterfaceHandler_UpdateSecure(HTTP_InterfaceHandler&, bool secure) {
    m_view->setCanvasPicture(CrawlView::Canvas::CV_Secure,
                             secure ? QStringLiteral("Icon_Locked_Grey") : QString());
}

// ---- E-mail records ---------------------------------------------------------------------------------------

bool CrawlController::InterfaceHandler_isEmailValid(HTTP_InterfaceHandler&, const QString& address,
                                                    const QString&, const QString&, qint64) {
    // Only the address itself is judged, and nothing is recorded; an address enters the list of
    // known ones through Mail_Duplicate.
    return IsAcceptableMailAddress(address);
}

bool CrawlController::InterfaceHandler_isEmailDuplicate(HTTP_InterfaceHandler&, const QString& address,
                                                        const QString&, const QString&) {
    return Mail_Duplicate(address);
}

// Tests and records in one call: a new address is stored and answered with false, a later spelling
// that differs only in case is answered with true. The first spelling seen is the one kept.
bool CrawlController::Mail_Duplicate(const QString& address) {
    bool seen = false;
    guarded(QStringLiteral("[Dlg_Harvelon] Mail_Duplicate (method)"), [&] {
        const QString key = address.toCaseFolded();
        const auto it = gEmailBase.constFind(key);
        if (it != gEmailBase.constEnd()) {
            seen = it.value().compare(address, Qt::CaseInsensitive) == 0;
            // This leaves only the lambda; the method itself goes on to return seen.
            return;
        }
        gEmailBase.insert(key, address);
    });
    return seen;
}

// Forgets the recorded e-mail addresses, so each counts as new again. The page addresses and
// redirect targets already seen are kept.
void CrawlController::Mail_Init() {
    guarded(QStringLiteral("[Dlg_Harvelon] Mail_Init (method)"), [&] { gEmailBase.clear(); });
}
