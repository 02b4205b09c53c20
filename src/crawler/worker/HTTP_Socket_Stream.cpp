// Bodies on their way to disk: a body that is not parsed is written into the temporary file beside its
// target as it arrives, so memory stays flat whatever its size. Parsed pages stay in memory, up to a
// limit. While a body arrives, its row, the progress text and the crawl's total follow the bytes.
#include "crawler/worker/HTTP_Socket.h"

#include "common/Failures.h"
#include "common/Texts.h"
#include "crawler/worker/HTTP_InterfaceHandler.h"
#include "crawler/worker/HTTP_TimeOut.h"
#include "crawler/worker/PartFile.h"
#include "crawler/worker/TransportText.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

using namespace TransportText;

namespace {

// The most kept of a body that is never saved (an error's, a redirect's).
constexpr qint64 kUnsavedBodyLimit = 64 * 1024;

// Progress of a body is shown at most this often: a small file never shows any.
constexpr qint64 kProgressIntervalMs = 100;

QString sizeText(qint64 bytes) {
    if (bytes < 1024) return QString::number(bytes) + QLatin1Char(' ') + GenericStrings::kBytes();
    if (bytes < 1048576)
        return QString::number(double(bytes) / 1024.0, 'f', 1) + QLatin1Char(' ') + GenericStrings::kKBytes();
    return QString::number(double(bytes) / 1048576.0, 'f', 1) + QLatin1Char(' ') + GenericStrings::kMBytes();
}

} // namespace

QByteArray HTTP_Socket::ResponseHead(qint64 status, QByteArray body) const {
    // Built for every response on the event-loop thread: measured first and written in place, in front of
    // the body when the body is this call's alone and has room there (see cHTTPSocket::TakeContent), else
    // in one allocation with the body after it.
    const QList<QPair<QString, QString>> headers = ResponseHeaders();
    const QByteArray code = QByteArray::number(status);
    qsizetype headSize = 9 + code.size() + 2 + 2;
    for (const auto& [name, value] : headers)
        headSize += name.size() + 2 + value.size() + 2;
    const bool inFront = body.isDetached() && body.data_ptr().freeSpaceAtBegin() >= headSize;
    QByteArray text(inFront ? headSize : headSize + body.size(), Qt::Uninitialized);
    char* at = text.data();
    const auto put = [&at](QByteArrayView bytes) {
        // An empty body has no bytes at all, not even an address.
        if (bytes.isEmpty()) return;
        std::memcpy(at, bytes.data(), size_t(bytes.size()));
        at += bytes.size();
    };
    // As QString::toLatin1 writes it: a character beyond Latin-1 becomes '?'.
    const auto putLatin1 = [&at](const QString& from) {
        for (const QChar c : from)
            *at++ = c.unicode() < 256 ? char(c.unicode()) : '?';
    };
    put("HTTP/1.1 ");
    put(code);
    put(crlf);
    for (const auto& [name, value] : headers) {
        putLatin1(name);
        put(": ");
        putLatin1(value);
        put(crlf);
    }
    put(crlf);
    if (inFront) return body.prepend(text);
    put(body);
    return text;
}

qint64 HTTP_Socket::BytesInHand() const {
    return HTTP_Buffer.size() + BodyBytesReceived();
}

void HTTP_Socket::DropBodyFile() {
    // Not renamed into place: the temporary file is removed on the disk pool.
    discardFile(std::move(m_bodyFile));
    m_bodyFileIsTarget = false;
    m_bodyOnDisk = 0;
    m_bodyCounted = 0;
    m_bodySaveFailed = false;
    m_progressShownMs = 0;
    m_sendClock.start();
}

BodySink HTTP_Socket::Event_HeadReceived(qint64 status) {
    BodySink sink;
    guarded(QStringLiteral("[HTTP_Socket] HeadersReceived (event)"), [&] {
        LogConnected();
        DropBodyFile();
        // A body kept in memory that finds no room there goes on aside, in the application's own folder.
        sink.folder = settings().Folder_TemporaryFiles;
        // A header pass has no body; an error's body, or a redirect's that names its target, is never
        // saved: a little of it is kept (for the contents log) and the rest not read, so that an endless
        // one ends too.
        if (CurrentCommand.compare(QLatin1String("HEAD"), Qt::CaseInsensitive) == 0) return;
        const QByteArray head = ResponseHead(status);
        // A 3xx without a target (but a 304, which has no body) brings a file like a 200's.
        const bool savedRedirect =
            status >= 300 && status <= 399 && status != 304 && headerValues(head, "Location").isEmpty();
        if ((status < 200 || status > 299) && !savedRedirect) {
            sink.keep = kUnsavedBodyLimit;
            return;
        }
        // The type as the full parse will read it from the response text: pages are parsed, so they stay
        // in memory.
        const QByteArray contentType = ciField(ciField(headerValue(head, "Content-Type"), " ", 1), ";", 1);
        if (ciEquals(contentType, "text/html")) return;
        const QString type = QString::fromLatin1(contentType);
        // A body that passes an upper size rule as it arrives is stopped there.
        sink.sizeLimit = SaveTargets::sizeBound(settings());

        QString folder;
        if (settings().Prefs_SaveFile) {
            // The saver's own answer for the address: the way to the file it would write, if any. The
            // connection walks it (no link followed, folders made) when it makes the body's file.
            LastSavedFile.clear();
            const SaveStart probe = SaveFile(SaveAddress(), QByteArray(), type, QString(), SaveMode::Probe);
            if (!probe.ok) {
                // A failure the saver reported on the row already: the body is not kept. Any other
                // failure is met again by the save itself, which reports it then.
                if (Handler().Send_GetListData(QueueIndex, QueueColumn::State) == Multilingua::kDone()) {
                    m_bodySaveFailed = true;
                } else {
                    return;
                }
            } else if (probe.way) {
                folder = probe.way->root;
                sink.below = probe.way->folders;
            }
        }
        m_bodyFileIsTarget = !folder.isEmpty();
        // A body only the contents log wants is spooled, readable by the user alone, in the application's
        // own folder for temporary files: the system's is shared by every user. Without that folder it
        // stays in memory.
        if (!m_bodyFileIsTarget && settings().Prefs_LogAllContents == 1) {
            folder = settings().Folder_TemporaryFiles;
            if (folder.isEmpty()) return;
        }
        // The connection writes the body into a temporary file in the folder as it arrives.
        sink.kind = folder.isEmpty() ? BodySink::Kind::Discard : BodySink::Kind::File;
        sink.folder = folder;
        sink.privateFile = !m_bodyFileIsTarget;
    });
    return sink;
}

void HTTP_Socket::TakeStreamedSize() {
    StreamedBody body = TakeStreamedBody();
    m_bodyFile = std::move(body.file);
    m_bodyOnDisk = body.bytes;
    if (body.fileError.isEmpty()) return;
    // Could not write beside the target: the body came in memory and is saved as a whole.
    environment().LogException(QStringLiteral("[HTTP_Socket] HeadersReceived (event)"),
                               body.fileError + u'\n' + u'<' + body.folder + u'>');
    // The save walks the way again, and reports what it meets there.
    m_bodyFileIsTarget = false;
}

void HTTP_Socket::LogContents(const QByteArray& text) {
    if (!m_bodyFile) {
        HTTP_LogFullContents(text);
        return;
    }
    QFile body(m_bodyFile->path());
    if (body.open(QIODevice::ReadOnly)) {
        HTTP_LogFullContents(text, &body);
    } else {
        HTTP_LogFullContents(text);
        environment().LogException(QStringLiteral("[HTTP_Socket] HTTP_LogFullContents (method)"),
                                   body.errorString() + u'\n' + u'<' + body.fileName() + u'>');
    }
    // A spooled body was only kept for the log.
    if (!m_bodyFileIsTarget) discardFile(std::move(m_bodyFile));
}

void HTTP_Socket::ShowBodyProgress(qint64 received, qint64 total) {
    const qint64 now = m_sendClock.isValid() ? m_sendClock.elapsed() : 0;
    if (now - m_progressShownMs < kProgressIntervalMs) return;
    m_progressShownMs = now;
    guarded(QStringLiteral("[HTTP_Socket] ReceiveProgress (event)"), [&] {
        HTTP_InterfaceHandler& h = Handler();
        if (received > m_bodyCounted) {
            h.Send_UpdateTotalDownloaded(received - m_bodyCounted);
            m_bodyCounted = received;
        }
        if (h.Send_GetListData(QueueIndex, QueueColumn::State) != Multilingua::kDone()) {
            const QString text =
                total > 0
                    ? QString::number(qint64(double(received) / double(total) * 100.0)) + QStringLiteral(" %")
                    : sizeText(received);
            h.Send_UpdateListRow(QueueIndex, QueueColumn::Status, text);
        }
        // The progress text brings the window's current and average rates along.
        UpdateProgressData();
    });
}

void HTTP_Socket::Event_BodyTooLarge(qint64 limit) {
    guarded(QStringLiteral("[HTTP_Socket] BodyTooLarge (event)"), [&] {
        if (HTTPTimeOut) HTTPTimeOut->stop();
        const QString text = QStringLiteral("Page too large (over %1 MB)").arg(limit / 1048576);
        if (settings().Prefs_LogTransactions == 1) HTTP_Log(text);
        HTTP_Buffer.clear();
        DropBodyFile();
        // The row fails; the crawl goes on with the next one.
        FailRow(413, text, kStatusFailureKind);
        GotoNextURLinList();
    });
}

void HTTP_Socket::Event_BodyPastSizeLimit(qint64 bytes) {
    guarded(QStringLiteral("[HTTP_Socket] BodyPastSizeLimit (event)"), [&] {
        if (HTTPTimeOut) HTTPTimeOut->stop();
        HTTP_Buffer.clear();
        const bool reported = m_bodySaveFailed; // the saver failed the row when the body began
        DropBodyFile();
        // Skipped as the header pass skips a file the head shows too large; nothing of it stays on disk.
        if (!reported) SkipCurrentRow(SaveTargets::sizeSoFar(settings(), bytes).note);
        GotoNextURLinList();
    });
}

void HTTP_Socket::Event_BodyWriteFailed(const QString& message) {
    const QString tag = QStringLiteral("[HTTP_Socket] Link_Save (method)");
    guarded(tag, [&] {
        if (HTTPTimeOut) HTTPTimeOut->stop();
        const QString path = LastSavedFile;
        DropBodyFile();
        HTTP_Buffer.clear();
        // The file is lost, not the crawl: the error log names it, the row shows the failure.
        environment().LogException(tag, message + u'\n' + u'<' + path + u'>');
        FailRow(0, message, kWriteFailureKind);
        GotoNextURLinList();
    });
}
