#include "crawler/controller/SavedLinks.h"

#include "crawler/content/LinkScan.h"
#include "crawler/content/PageLinks.h"
#include "crawler/content/Relink.h"
#include "crawler/content/WebAddress.h"
#include "crawler/worker/FolderWalk.h"
#include "crawler/worker/PartFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QUrl>

#include <optional>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>

namespace SavedLinks {

namespace {

// Each text is kept as the length it shares with the same text of the value before (the values of a page
// name its folders and its server over and over), the length of the rest and the rest, written at out.
char* putText(char* out, QByteArrayView text, QByteArrayView before) {
    qint32 shared = 0;
    const qsizetype most = std::min(text.size(), before.size());
    while (shared < most && text[shared] == before[shared])
        ++shared;
    const qint32 rest = qint32(text.size()) - shared;
    std::memcpy(out, &shared, sizeof shared);
    std::memcpy(out + sizeof shared, &rest, sizeof rest);
    out += sizeof shared + sizeof rest;
    std::memcpy(out, text.data() + shared, size_t(rest));
    return out + rest;
}

void takeText(const std::vector<char>& packed, qsizetype& at, QByteArray& text) {
    qint32 shared = 0;
    qint32 rest = 0;
    std::memcpy(&shared, packed.data() + at, sizeof shared);
    std::memcpy(&rest, packed.data() + at + qsizetype(sizeof shared), sizeof rest);
    at += qsizetype(sizeof shared + sizeof rest);
    text.truncate(shared);
    text.append(packed.data() + at, rest);
    at += rest;
}

} // namespace

void Page::pack() {
    std::lock_guard<std::mutex> hold(m_lock);
    if (m_unsure.isEmpty()) return;
    const QList<Relink::Unsure> unsure = std::exchange(m_unsure, {});
    // The save path texts as they are held, two bytes a letter: nothing is converted or made per value.
    const auto bytesOf = [](const QString& text) {
        return QByteArrayView(reinterpret_cast<const char*>(text.constData()),
                              text.size() * qsizetype(sizeof(QChar)));
    };
    qsizetype room = 0;
    for (const Relink::Unsure& u : unsure)
        room += 6 * qsizetype(sizeof(qint32)) + 1 + u.written.size() + u.fallback.size() +
                bytesOf(u.savedFrom).size();
    m_packed.resize(size_t(room));
    char* out = m_packed.data();
    const Relink::Unsure* before = nullptr;
    for (const Relink::Unsure& u : unsure) {
        out = putText(out, u.written, before ? QByteArrayView(before->written) : QByteArrayView());
        out = putText(out, u.fallback, before ? QByteArrayView(before->fallback) : QByteArrayView());
        out = putText(out, bytesOf(u.savedFrom), before ? bytesOf(before->savedFrom) : QByteArrayView());
        *out++ = char((u.named ? 1 : 0) | (u.web ? 2 : 0));
        before = &u;
    }
    m_packed.resize(size_t(out - m_packed.data()));
    m_packed.shrink_to_fit();
}

void Page::forEach(const std::function<void(const Relink::Unsure&)>& visit) const {
    std::lock_guard<std::mutex> hold(m_lock);
    for (const Relink::Unsure& u : m_unsure)
        visit(u);
    Relink::Unsure u;
    QByteArray from;
    for (qsizetype at = 0; at < qsizetype(m_packed.size());) {
        takeText(m_packed, at, u.written);
        takeText(m_packed, at, u.fallback);
        takeText(m_packed, at, from);
        const char flags = m_packed[size_t(at++)];
        u.named = (flags & 1) != 0;
        u.web = (flags & 2) != 0;
        u.savedFrom =
            QString(reinterpret_cast<const QChar*>(from.constData()), from.size() / qsizetype(sizeof(QChar)));
        visit(u);
    }
}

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
    const QString folderPath = folder.path();
    // The path to the file of the value's address, now that the crawl is over: as written where a file
    // lies there, else to the file saved from the address (after its redirects); nothing when neither is.
    const auto fileLink = [&](const Relink::Unsure& u) -> std::optional<QByteArray> {
        if (presence.has(Relink::fileNamed(folderPath, u.written))) return u.written;
        const QString saved = savedFile(u.savedFrom, sources);
        if (!saved.isEmpty() && presence.has(saved)) return Relink::pathLink(folder.relativeFilePath(saved));
        return std::nullopt;
    };
    page.forEach([&](const Relink::Unsure& u) {
        // A value written as its address on the web when the page was saved is led to the file only if it
        // came; any other leads to its file, or else to the web.
        const QByteArray& inPage = u.web ? u.fallback : u.written;
        if (inPage.isEmpty() || seen.contains(inPage)) return;
        seen.insert(inPage);
        // Nearly every link of a crawl leads to a file it saved where the link says: no look is needed.
        if (!u.web && u.named && sources.savedAs.contains(u.savedFrom)) return;
        const std::optional<QByteArray> link = fileLink(u);
        const QByteArray& to = link ? *link : u.fallback;
        if (!to.isEmpty() && to != inPage) fresh.insert(inPage, to);
    });
    return fresh;
}

// Whether what lies at name in folder is still the page as it was read: a regular file (no link) of that
// time of change and size.
bool stillThePage(const FolderHandle& folder, const QByteArray& name, const QDateTime& changed, qint64 size,
                  struct stat* st) {
    return FolderWalk::lookAt(folder, name, st) == 0 && S_ISREG(st->st_mode) && st->st_size == size &&
           qint64(st->st_mtim.tv_sec) * 1000 + st->st_mtim.tv_nsec / 1000000 == changed.toMSecsSinceEpoch();
}

// The folder of the page written last, kept open for the next: a site's pages lie in few folders, and
// each walk from the top costs a call to the system per folder of the way.
struct LastFolder {
    QString path;
    FolderHandle handle;
};

// Writes text over the saved page at path, read when it had the time of change changed and size bytes:
// into a new file beside it, in its folder opened without following a link (its path is one the crawl
// wrote, made of real folders), renamed over the page only while the page is still that regular file. The
// page keeps its time of change and its permissions. A page written anew meanwhile (a crawl begun since
// saves it again), or swapped for anything else, is left as it is.
void writePage(const QString& path, const QByteArray& text, const QDateTime& changed, qint64 size,
               LastFolder& last) {
    const qsizetype slash = path.lastIndexOf(u'/');
    if (slash < 0) return;
    const QString folderPath = path.left(slash);
    const QByteArray name = QFile::encodeName(path.mid(slash + 1));
    if (last.path != folderPath || !last.handle.isOpen()) {
        last.handle = FolderWalk::openCanonical(folderPath, nullptr);
        last.path = folderPath;
    }
    FolderHandle folder = last.handle.isOpen() ? last.handle.duplicate() : FolderHandle();
    struct stat st;
    if (!folder.isOpen() || !stillThePage(folder, name, changed, size, &st)) return;
    PartFile file(std::move(folder), folderPath);
    if (!file.create() || file.write(text) != text.size() || !file.flush()) return;
    ::fchmodat(file.folder().fd(), file.name().constData(), st.st_mode & 07777, 0);
    file.setModificationTime(changed);
    if (!stillThePage(file.folder(), name, changed, size, &st)) return;
    file.renameTo(QFile::decodeName(name), true);
}

void fixPage(const Page& page, const Sources& sources, Presence& presence, LastFolder& last) {
    const QFileInfo info(page.path);
    const QHash<QByteArray, QByteArray> fresh = replacements(page, info.absoluteDir(), sources, presence);
    if (fresh.isEmpty()) return;
    const QDateTime changed = info.lastModified();
    const qint64 size = info.size();
    QFile in(page.path);
    if (!in.open(QIODevice::ReadOnly)) return;
    const QByteArray bytes = in.readAll();
    in.close();
    if (bytes.size() != size) return;
    // Only where a browser reads an address: the page's text keeps its bytes, as re-linking left it.
    if (const std::optional<QByteArray> out = Relink::replaceValues(bytes, fresh))
        writePage(page.path, *out, changed, size, last);
}

} // namespace

void fixUp(const QList<std::shared_ptr<Page>>& pages, const Sources& sources,
           const std::function<bool()>& goOn) {
    Presence presence;
    LastFolder last;
    for (const std::shared_ptr<Page>& page : pages) {
        if (goOn && !goOn()) return;
        fixPage(*page, sources, presence, last);
    }
}

} // namespace SavedLinks
