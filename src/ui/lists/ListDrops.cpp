#include "ui/lists/ListDrops.h"

#include "settings/PrefsFile.h"

#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QStringDecoder>
#include <QUrl>

namespace ListDrops {

bool isStorable(const QString& line) {
    for (const QChar c : line)
        if (c.category() == QChar::Other_Control) return false;
    return true;
}

QString clean(const QString& text) {
    return PrefsFile::fieldText(text);
}

QStringList lines(const QString& text) {
    QStringList out;
    qsizetype start = 0;
    const qsizetype n = text.size();
    auto take = [&](qsizetype end) {
        const QString line = text.mid(start, end - start);
        if (isStorable(line)) out.append(line);
    };
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c != u'\r' && c != u'\n') continue;
        take(i);
        if (c == u'\r' && i + 1 < n && text.at(i + 1) == u'\n') ++i;
        start = i + 1;
    }
    take(n);
    return out;
}

Result readFile(const QString& path) {
    Result r;
    const QFileInfo info(path);
    // isFile() follows links; pipes, devices and sockets would block or never end on the event loop.
    if (!info.isFile()) {
        r.refused.append({path, info.isDir() ? QStringLiteral("a folder") : QStringLiteral("not a regular file")});
        return r;
    }
    if (info.size() > kMaxFileBytes) {
        r.refused.append({path, QStringLiteral("larger than 1 MiB")});
        return r;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        r.refused.append({path, file.errorString()});
        return r;
    }
    // The size may have changed since it was asked: never read more than the limit.
    const QByteArray bytes = file.read(kMaxFileBytes + 1);
    if (file.error() != QFileDevice::NoError) {
        r.refused.append({path, file.errorString()});
        return r;
    }
    if (bytes.size() > kMaxFileBytes) {
        r.refused.append({path, QStringLiteral("larger than 1 MiB")});
        return r;
    }
    QStringDecoder utf8(QStringDecoder::Utf8);
    r.lines = lines(utf8.decode(bytes));
    return r;
}

Result read(const QMimeData* item) {
    Result r;
    if (!item) return r;
    QStringList files;
    if (item->hasUrls())
        for (const QUrl& url : item->urls())
            if (url.isLocalFile()) files.append(url.toLocalFile());
    if (!files.isEmpty()) {
        for (const QString& path : files) {
            const Result one = readFile(path);
            r.lines += one.lines;
            r.refused += one.refused;
        }
        return r;
    }
    // A link dragged from a browser comes as an address, with or without a text of its own.
    if (item->hasText()) {
        r.lines = lines(item->text());
    } else if (item->hasUrls()) {
        for (const QUrl& url : item->urls())
            r.lines += lines(url.toString());
    }
    return r;
}

} // namespace ListDrops
