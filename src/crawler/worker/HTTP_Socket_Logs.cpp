// The four crawl logs: one daily file each, appended to by every worker of every window, opened and
// closed for each entry so that entries never mix. They may hold session cookies and whole responses,
// so folders and files are readable by their owner only.
#include "crawler/worker/HTTP_Socket.h"

#include "common/Failures.h"
#include "crawler/content/WebAddress.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

constexpr QFileDevice::Permissions kOwnerFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
constexpr QFileDevice::Permissions kOwnerFolder =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;

QString logFileName(const QString& stem, const QDateTime& when) {
    return stem + u' ' + when.date().toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(".log");
}

} // namespace

bool HTTP_Socket::AppendToLog(const QString& folder, const QString& name, const QByteArray& data,
                              const QString& tag, QIODevice* more) {
    if (folder.isEmpty()) return false;
    const QString path = QDir(folder).filePath(name);
    QString failure;
    if (!QFileInfo::exists(folder)) {
        // A support folder removed while the program runs comes back, owner-only like the others.
        if (!QDir().mkpath(folder) || !QFile::setPermissions(folder, kOwnerFolder))
            failure = QStringLiteral("Cannot create the folder");
    }
    if (failure.isEmpty()) {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Append, kOwnerFile))
            failure = file.errorString();
        else if (file.write(data) != data.size())
            failure = file.errorString();
        // The rest comes from a file, a block at a time: it may be larger than the memory.
        while (failure.isEmpty() && more && !more->atEnd()) {
            const QByteArray block = more->read(1 << 20);
            if (block.isEmpty() && !more->atEnd()) failure = more->errorString();
            if (file.write(block) != block.size()) failure = file.errorString();
        }
        if (failure.isEmpty() && !file.flush()) failure = file.errorString();
    }
    // A log that cannot be written costs its entry, never the crawl.
    if (failure.isEmpty()) return true;
    environment().LogException(tag, failure + QStringLiteral(" <") + path + u'>');
    return false;
}

void HTTP_Socket::HTTP_Log(const QString& text) {
    const QString tag = QStringLiteral("[HTTP_Socket] HTTP_Log (method)");
    guarded(tag, [&] {
        const QDateTime now = LogNow();
        QString line;
        if (!text.isEmpty()) {
            const QString host = CurrentAddress.authority();
            line = QStringLiteral("[%1] %2/%3 %4 [%5] ")
                       .arg(id, 2, 10, QLatin1Char('0'))
                       .arg(now.date().month())
                       .arg(now.date().day())
                       .arg(now.time().toString(QStringLiteral("HH:mm:ss")), host) +
                   text;
        }
        AppendToLog(settings().Folder_ConnectionLogs, logFileName(QStringLiteral("Connection Log"), now),
                    line.toUtf8() + '\n', tag);
    });
}

void HTTP_Socket::HTTP_LogFullContents(const QByteArray& data, QIODevice* more) {
    const QString tag = QStringLiteral("[HTTP_Socket] HTTP_LogFullContents (method)");
    guarded(tag, [&] {
        AppendToLog(settings().Folder_Contents, logFileName(QStringLiteral("Contents"), LogNow()), data, tag,
                    more);
    });
}

void HTTP_Socket::HTTP_LogLinks(const QString& address) {
    const QString tag = QStringLiteral("[HTTP_Socket] HTTP_LogLinks (method)");
    guarded(tag, [&] {
        AppendToLog(settings().Folder_Links, logFileName(QStringLiteral("Links"), LogNow()),
                    WebAddress::withoutLogin(address).toUtf8() + '\n', tag);
    });
}

void HTTP_Socket::HTTP_LogCookies(const QString& cookieRow) {
    const QString tag = QStringLiteral("[HTTP_Socket] HTTP_LogCookies (method)");
    guarded(tag, [&] {
        AppendToLog(settings().Folder_Cookies, logFileName(QStringLiteral("Cookies"), LogNow()),
                    cookieRow.toUtf8() + '\n', tag);
    });
}
