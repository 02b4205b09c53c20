#include "crawler/controller/SavedLinks.h"

#include "crawler/content/LinkScan.h"
#include "crawler/content/WebAddress.h"
#include "crawler/worker/FolderWalk.h"
#include "crawler/worker/PartFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <fcntl.h>
#include <sys/stat.h>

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

// Whether what lies at name in folder is still the page as it was read: a regular file (no link) of that
// time of change and size.
bool stillThePage(const FolderHandle& folder, const QByteArray& name, const QDateTime& changed, qint64 size,
                  struct stat* st) {
    return FolderWalk::lookAt(folder, name, st) == 0 && S_ISREG(st->st_mode) && st->st_size == size &&
           qint64(st->st_mtim.tv_sec) * 1000 + st->st_mtim.tv_nsec / 1000000 == changed.toMSecsSinceEpoch();
}

// Writes text over the saved page at path, read when it had the time of change changed and size bytes:
// into a new file beside it, in its folder opened without following a link (its path is one the crawl
// wrote, made of real folders), renamed over the page only while the page is still that regular file. The
// page keeps its time of change and its permissions. A page written anew meanwhile (a crawl begun since
// saves it again), or swapped for anything else, is left as it is.
void writePage(const QString& path, const QByteArray& text, const QDateTime& changed, qint64 size) {
    const qsizetype slash = path.lastIndexOf(u'/');
    if (slash < 0) return;
    const QString folderPath = path.left(slash);
    const QByteArray name = QFile::encodeName(path.mid(slash + 1));
    FolderHandle folder = FolderWalk::openCanonical(folderPath, nullptr);
    struct stat st;
    if (!folder.isOpen() || !stillThePage(folder, name, changed, size, &st)) return;
    PartFile file(std::move(folder), folderPath);
    if (!file.create() || file.write(text) != text.size() || !file.flush()) return;
    ::fchmodat(file.folder().fd(), file.name().constData(), st.st_mode & 07777, 0);
    file.setModificationTime(changed);
    if (!stillThePage(file.folder(), name, changed, size, &st)) return;
    file.renameTo(QFile::decodeName(name), true);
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
    if (bytes.size() != size) return;
    writePage(page.path, out, changed, size);
}

} // namespace

void fixUp(const QList<Page>& pages, const QHash<QString, QString>& savedAs, const std::function<bool()>& goOn) {
    for (const Page& page : pages) {
        if (goOn && !goOn()) return;
        fixPage(page, savedAs);
    }
}

} // namespace SavedLinks
