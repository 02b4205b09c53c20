// Header pass: the file-handling and file-size rules decide from the head whether a row is fetched.
#include "crawler/worker/HTTP_Socket.h"

#include "common/DateTools.h"
#include "common/Failures.h"
#include "common/Texts.h"
#include "crawler/worker/CrawlEngine.h"
#include "crawler/worker/HTTP_InterfaceHandler.h"
#include "crawler/worker/HTTP_TimeOut.h"
#include "crawler/worker/SaveTargets.h"
#include "crawler/worker/SizeRule.h"
#include "crawler/worker/TransportText.h"

using namespace TransportText;

bool HTTP_Socket::HeaderPassMayDecide() {
    const CrawlSettings& s = settings();
    if (SaveTargets::sizeRulesOn(s)) return true;
    // Without a size rule only the rules for existing files can skip a row, and only over a file that is
    // there (the pass itself only ever finds one through the saver).
    if (!SaveTargets::mayKeepFile(s)) return false;
    return s.Prefs_SaveFile && SaveTargetMayExist(SaveAddress());
}

std::optional<qint64> HTTP_Socket::HeadFileLength(const QByteArray& head) {
    // The length a head gives is the file's only for a body sent as it is: a length that is missing, or
    // that of an encoded body, is judged as the body arrives and once it has ended.
    const QByteArray length = headerValue(head, "Content-Length");
    const QByteArray encoding = headerValue(head, "Content-Encoding");
    const bool known = !length.isEmpty() && length.front() >= '0' && length.front() <= '9' &&
                       (encoding.isEmpty() || ciEquals(encoding, "identity"));
    if (!known) return std::nullopt;
    return leadingNumber(length);
}

void HTTP_Socket::SkipCurrentRow(const QString& note) {
    HTTP_InterfaceHandler& h = Handler();
    h.Send_UpdateListRow(QueueIndex, QueueColumn::State, Multilingua::kDone());
    ReportNotSaved();
    if (note.isEmpty()) return;
    h.Send_UpdateListRow(QueueIndex, QueueColumn::Detail, note);
    h.Send_UpdateListRow(QueueIndex, QueueColumn::Status, Multilingua::kSkipped());
}

void HTTP_Socket::HTTP_ReadParseHeader() {
    const bool finished = guarded(QStringLiteral("[HTTP_Socket] HTTP_ReadParseHeader (method)"), [&] {
        Trace(QStringLiteral("HTTP_ReadParseHeader"), QStringLiteral("IN"));
        // Every line end (CR, LF or CR LF) as LineBreak.
        QByteArray text = HTTP_Buffer;
        text.replace("\r\n", "\n").replace('\r', '\n').replace("\n", LineBreak);
        const qsizetype headEnd = text.indexOf(LineBreak + LineBreak);
        if (headEnd < 0) {
            Trace(QStringLiteral("HTTP_ReadParseHeader"), QStringLiteral("OUT"));
            return;
        }
        const QByteArray head = text.left(headEnd);

        if (!HTTP_HandleHTTPStatusCode(head)) {
            // The status gate has finished the row (a redirect queued or an error reported): no fetch
            // and no note over its texts.
            HTTP_Buffer.clear();
            CurrentCommand = QStringLiteral("HEAD");
            GotoNextURLinList();
            Trace(QStringLiteral("HTTP_ReadParseHeader"), QStringLiteral("OUT"));
            return;
        }

        if (settings().Prefs_LogTransactions == 1) HTTP_Log(HTTP_ShowStatus(HTTP_Status_Code));
        // Each header by its whole name: another header whose name ends in one of these is not it.
        const QByteArray contentType = ciField(ciField(headerValue(head, "Content-Type"), " ", 1), ";", 1);
        const QString lastModified = QString::fromLatin1(headerValue(head, "Last-Modified"));
        const std::optional<qint64> length = HeadFileLength(head);
        // The one answer the save asks too, here from the head: what lies at the target (as the saver
        // names it, looked at on the disk pool) under the rule for existing files, and the head's length
        // under the size rules. A page is fetched whatever it says, for its links; its save applies the
        // rule again.
        const QDateTime remoteModified =
            lastModified.isEmpty() ? QDateTime() : DateTools::StringToDate(lastModified);
        std::optional<SaveWay> way;
        if (SaveTargets::mayKeepFile(settings()) && settings().Prefs_SaveFile &&
            !ciStartsWith(contentType, "text/html"))
            way = SaveFile(SaveAddress(), QByteArray(), QString::fromLatin1(contentType), QString(),
                           SaveMode::Probe)
                      .way;
        HTTP_Buffer.clear();
        if (!way) {
            HeaderPassDecided(SaveTargets::judge(settings(), {}, remoteModified, length), contentType);
        } else {
            // The time-out waits for the next request: the disk's answer is no transfer's.
            if (HTTPTimeOut) HTTPTimeOut->stop();
            const QString planned = way->planned;
            LookThen(*way, [this, planned, remoteModified, length,
                            contentType](const SaveTargets::FileThere& onDisk) {
                const bool finished =
                    guarded(QStringLiteral("[HTTP_Socket] HTTP_ReadParseHeader (method)"), [&] {
                        const SaveTargets::FileThere there =
                            onDisk.exists ? onDisk : Engine().saveTargets().pending(planned);
                        HeaderPassDecided(SaveTargets::judge(settings(), there, remoteModified, length),
                                          contentType);
                    });
                if (!finished) AbandonCurrentRow();
                if (UserPressedCancelChord()) HTTP_Close();
            });
        }
        Trace(QStringLiteral("HTTP_ReadParseHeader"), QStringLiteral("OUT"));
    });
    // A pass that failed half-way has no request left that the time-out could watch: end the row.
    if (!finished) AbandonCurrentRow();
}

void HTTP_Socket::HeaderPassDecided(const SaveTargets::Verdict& verdict, const QByteArray& contentType) {
    if (verdict.write || ciStartsWith(contentType, "text/html")) {
        CurrentCommand = QStringLiteral("GET");
        // The head named the type: only a page is worked on where it arrives.
        HTTP_Get(QStringLiteral("GET"), contentType.isEmpty() || ciEquals(contentType, "text/html"));
    } else {
        SkipCurrentRow(verdict.note);
        CurrentCommand = QStringLiteral("HEAD");
        GotoNextURLinList();
    }
}
