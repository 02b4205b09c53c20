#include "crawler/controller/SavedLinks.h"

#include "crawler/content/LinkScan.h"
#include "crawler/content/PageLinks.h"
#include "crawler/content/WebAddress.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>
#include <QUrl>

#include <algorithm>

namespace SavedLinks {

namespace {

// Whether each file is there, asked of the disk once for the whole fix-up: the pages of a site link
// the same files over and over.
class Presence {
public:
    bool has(const QString& path) {
        const auto known = m_known.constFind(path);
        if (known != m_known.constEnd()) return *known;
        const bool there = QFileInfo::exists(path);
        m_known.insert(path, there);
        return there;
    }

private:
    QHash<QString, bool> m_known;
};

// The file a link value names in folder, as a browser reads a path of the disk: its character references
// and then its escapes decoded.
QString pathNamed(const QDir& folder, const QByteArray& written) {
    const QString text = written.contains('&') ? PageLinks::decodeReferences(LinkScan::valueText(written))
                                               : QString::fromUtf8(written);
    return QDir::cleanPath(folder.filePath(QUrl::fromPercentEncoding(text.toUtf8())));
}

// The file the crawl saved from an address (by its save path text), after the redirects that led on
// from it; empty when none.
QString savedFile(QString from, const Sources& sources) {
    // A chain of redirects is as long as the crawl lets it be; a loop ends here all the same.
    for (int hop = 0; hop <= 32; ++hop) {
        const auto saved = sources.savedAs.constFind(from);
        if (saved != sources.savedAs.constEnd()) return *saved;
        const auto moved = sources.movedTo.constFind(from);
        if (moved == sources.movedTo.constEnd()) break;
        from = *moved;
    }
    return QString();
}

// The new text of each unsure value of a page in folder that leads to no file.
QHash<QByteArray, QByteArray> replacements(const Page& page, const QDir& folder, const Sources& sources,
                                           Presence& presence) {
    QHash<QByteArray, QByteArray> fresh;
    QSet<QByteArray> seen;
    for (const Relink::Unsure& u : page.unsure) {
        if (seen.contains(u.written)) continue;
        seen.insert(u.written);
        if (presence.has(pathNamed(folder, u.written))) continue;
        const QString saved = savedFile(u.savedFrom, sources);
        if (!saved.isEmpty() && presence.has(saved))
            fresh.insert(u.written, Relink::pathLink(folder.relativeFilePath(saved)));
        else if (!u.fallback.isEmpty())
            fresh.insert(u.written, u.fallback);
    }
    return fresh;
}

void fixPage(const Page& page, const Sources& sources, Presence& presence) {
    const QFileInfo info(page.path);
    const QHash<QByteArray, QByteArray> fresh = replacements(page, info.absoluteDir(), sources, presence);
    if (fresh.isEmpty()) return;
    const QDateTime changed = info.lastModified();
    const qint64 size = info.size();
    QFile in(page.path);
    if (!in.open(QIODevice::ReadOnly)) return;
    const QByteArray bytes = in.readAll();
    in.close();
    QList<LinkScan::Match> values = LinkScan::scan(bytes, LinkScan::All | LinkScan::Base);
    std::sort(values.begin(), values.end(),
              [](const LinkScan::Match& a, const LinkScan::Match& b) { return a.valueStart < b.valueStart; });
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

void fixUp(const QList<Page>& pages, const Sources& sources, const std::function<bool()>& goOn) {
    Presence presence;
    for (const Page& page : pages) {
        if (goOn && !goOn()) return;
        fixPage(page, sources, presence);
    }
}

} // namespace SavedLinks
