// Header pass: the file-handling and file-size rules decide from the head whether a row is fetched.
#include "crawler/worker/HTTP_Socket.h"

#include "common/DateTools.h"
#include "common/Failures.h"
#include "common/Texts.h"
#include "crawler/worker/HTTP_InterfaceHandler.h"
#include "crawler/worker/TransportText.h"

using namespace TransportText;

namespace {
qint64 unitFactor(qint64 unit) {
    switch (unit) {
    case 1:
        return 1024;
    case 2:
        return 1048576;
    default:
        return 1;
    }
}

// Whether length passes the comparison against limit; the note a failing comparison leaves.
bool sizeRulePasses(qint64 rule, qint64 length, qint64 limit, QString& note) {
    switch (rule) {
    case 0:
        if (length < limit) return true;
        note = QStringLiteral("[") + Multilingua::kTooBig() + QStringLiteral("]");
        return false;
    case 1:
        if (length <= limit) return true;
        note = QStringLiteral("[") + Multilingua::kTooBig() + QStringLiteral("]");
        return false;
    case 2:
        if (length > limit) return true;
        note = QStringLiteral("[") + Multilingua::kTooSmall() + QStringLiteral("]");
        return false;
    case 3:
        if (length >= limit) return true;
        note = QStringLiteral("[") + Multilingua::kTooSmall() + QStringLiteral("]");
        return false;
    case 4:
        if (length == limit) return true;
        note = QStringLiteral("[") + Multilingua::kSize() + QStringLiteral(" <>]");
        return false;
    case 5:
        if (length != limit) return true;
        note = QStringLiteral("[") + Multilingua::kSize() + QStringLiteral(" =]");
        return false;
    default:
        return false;
    }
}
} // namespace

bool HTTP_Socket::HeaderPassMayDecide() {
    const CrawlSettings& s = settings();
    if (s.Prefs_FileSize1 == 1 || s.Prefs_FileSize2 == 1) return true;
    // Without a size rule only the rules for existing files can skip a row, and only over a file that is
    // there (the pass itself only ever finds one through the saver).
    if (s.Prefs_FileHandling != 1 && s.Prefs_FileHandling != 3) return false;
    return s.Prefs_SaveFile && SaveTargetMayExist(SaveAddress());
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
        HTTP_InterfaceHandler& h = Handler();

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
        const qint64 length = leadingNumber(headerValue(head, "Content-Length"));
        bool fetch = true;
        QString note;

        if (settings().Prefs_FileHandling == 1 || settings().Prefs_FileHandling == 3) {
            if (settings().Prefs_SaveFile)
                Link_Save(SaveAddress(), QByteArray(), QString::fromLatin1(contentType), QString(), false);
            if (settings().Prefs_FileHandling == 1) {
                if (File_Exists && !lastModified.isEmpty()) {
                    const QDateTime remote = DateTools::StringToDate(lastModified);
                    if (remote.toSecsSinceEpoch() > File_ModificationDate.toSecsSinceEpoch()) {
                        fetch = true;
                    } else {
                        fetch = false;
                        note = QStringLiteral("[") + Multilingua::kOlder() + QStringLiteral("]");
                    }
                }
            } else if (File_Exists) {
                fetch = false;
                note = QStringLiteral("[") + Multilingua::kExists() + QStringLiteral("]");
            } else {
                fetch = true;
            }
        }
        if (settings().Prefs_FileSize1 == 1 && fetch)
            fetch = sizeRulePasses(
                settings().Prefs_FileSize1Rule, length,
                settings().Prefs_FileSize1Size * unitFactor(settings().Prefs_FileSize1Unit), note);
        if (settings().Prefs_FileSize2 == 1 && fetch)
            fetch = sizeRulePasses(
                settings().Prefs_FileSize2Rule, length,
                settings().Prefs_FileSize2Size * unitFactor(settings().Prefs_FileSize2Unit), note);

        if (fetch || ciStartsWith(contentType, "text/html")) {
            HTTP_Buffer.clear();
            CurrentCommand = QStringLiteral("GET");
            // The head named the type: only a page is worked on where it arrives.
            HTTP_Get(QStringLiteral("GET"), contentType.isEmpty() || ciEquals(contentType, "text/html"));
        } else {
            HTTP_Buffer.clear();
            h.Send_UpdateListRow(QueueIndex, QueueColumn::State, Multilingua::kDone());
            if (!note.isEmpty()) {
                h.Send_UpdateListRow(QueueIndex, QueueColumn::Detail, note);
                h.Send_UpdateListRow(QueueIndex, QueueColumn::Status, Multilingua::kSkipped());
            }
            CurrentCommand = QStringLiteral("HEAD");
            GotoNextURLinList();
        }
        Trace(QStringLiteral("HTTP_ReadParseHeader"), QStringLiteral("OUT"));
    });
    // A pass that failed half-way has no request left that the time-out could watch: end the row.
    if (!finished) AbandonCurrentRow();
}
