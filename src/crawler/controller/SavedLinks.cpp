#include "crawler/controller/SavedLinks.h"

#include "crawler/content/LinkScan.h"
#include "crawler/content/WebAddress.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QUrl>

#include <algorithm>

namespace SavedLinks {

namespace {

// The new text of each unsure value of a page in folder that leads to no file.
QHash<QByteArray, QByteArray> replacements(const Page& page, const QDir& folder,
                                           const QHash<QString, QString>& savedAs) {
    QHash<QByteArray, QByteArray> fresh;
    for (const Relink::Unsure& u : page.unsure) {
        if (fresh.contains(u.written)) continue;
        const QString target = QDir::cleanPath(folder.filePath(QUrl::fromPercentEncoding(u.written)));
        if (QFileInfo::exists(target)) continue;
        const auto saved = savedAs.constFind(u.savedFrom);
        if (saved != savedAs.constEnd() && QFileInfo::exists(*saved))
            fresh.insert(u.written, Relink::pathLink(folder.relativeFilePath(*saved)));
        else if (!u.fallback.isEmpty())
            fresh.insert(u.written, u.fallback);
    }
    return fresh;
}

void fixPage(const Page& page, const QHash<QString, QString>& savedAs) {
    const QFileInfo info(page.path);
    const QHash<QByteArray, QByteArray> fresh = replacements(page, info.absoluteDir(), savedAs);
    if (fresh.isEmpty()) return;
    const QDateTime changed = info.lastModified();
    const qint64 size = info.size();
    QFile in(page.path);
    if (!in.open(QIODevice::ReadOnly)) return;
    const QByteArray bytes = in.readAll();
    in.close();
    QList<LinkScan::Match> values = LinkScan::scan(bytes, LinkScan::All | LinkScan::Base);
    std::sort(values.begin(), values.end(), [](const LinkScan::Match& a, const LinkScan::Match& b) {
        return a.valueStart < b.valueStart;
    });
    QByteArray out;
    qsizetype copied = 0;
    for (const LinkScan::Match& m : values) {
        if (m.valueStart < copied) continue;
        const QByteArrayView value(bytes.constData() + m.valueStart, m.valueEnd - m.valueStart);
        const QByteArrayView bare = WebAddress::trimmed(value);
        const auto to = fresh.constFind(bare.toByteArray());
        if (to == fresh.constEnd()) continue;
        const qsizetype from = bare.data() - bytes.constData();
        if (out.isEmpty()) out.reserve(bytes.size());
        out.append(bytes.constData() + copied, from - copied);
        out.append(*to);
        copied = from + bare.size();
    }
    if (copied == 0) return;
    out.append(bytes.constData() + copied, bytes.size() - copied);
    QSaveFile file(page.path);
    if (!file.open(QIODevice::WriteOnly) || file.write(out) != out.size()) return;
    // A page written anew meanwhile (a crawl begun since saves it again) is left as that crawl wrote it.
    const QFileInfo now(page.path);
    if (now.lastModified() != changed || now.size() != size || bytes.size() != size) {
        file.cancelWriting();
        return;
    }
    if (!file.commit()) return;
    QFile written(page.path);
    if (written.open(QIODevice::ReadWrite)) written.setFileTime(changed, QFileDevice::FileModificationTime);
}

} // namespace

void fixUp(const QList<Page>& pages, const QHash<QString, QString>& savedAs, const std::function<bool()>& goOn) {
    for (const Page& page : pages) {
        if (goOn && !goOn()) return;
        fixPage(page, savedAs);
    }
}

} // namespace SavedLinks
