#pragma once
// The last steps of re-linking (see crawler/worker/UnsureLinks.h for a link's whole life): what the crawl
// has saved, by save path text, and which saved pages still wait on a file; then, once a crawl has ended
// or was stopped, the pages whose unsure paths lead to no file are led to the file the crawl saved from
// the address, or from where its address redirected, or else back to the address on the web. A path to a
// file that is there, from this crawl or an earlier one, stays.

#include "crawler/worker/UnsureLinks.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QHashSeed>
#include <QSet>
#include <QString>

#include <memory>
#include <mutex>
#include <vector>

namespace SavedLinks {

// What a page must change at the end: each value that leads to expected (or that holds fallback, where
// fromWeb) is led to file, or else, for a path, to fallback; expected where a file lies there stays.
struct Change {
    QString expected;
    QByteArray fallback;
    QString file; // the file saved from the address, after its redirects; empty: none
    bool fromWeb = false;
};

// One page to write again, and the changes (indices into the work's list) it makes.
struct PageFix {
    QString path;
    std::vector<quint32> changes;
};

struct Work {
    std::shared_ptr<const std::vector<Change>> changes;
    std::vector<PageFix> pages;
    bool isEmpty() const { return pages.empty(); }
};

// The crawl's account of saved files and waiting pages: the window's thread tells it what became of each
// row, and the pages' saves ask and tell it on the disk pool; one lock holds it.
class Ledger : public UnsureLinks::Account {
public:
    // The file saved from the address whose save path text is savedFrom.
    void saved(const QString& savedFrom, const QString& file);
    // The address redirected to the one whose save path text is movedTo.
    void moved(const QString& savedFrom, const QString& movedTo);
    // The address's row ended without a file.
    void ended(const QString& savedFrom);
    // What is known of the address's file now.
    UnsureLinks::Fate fateOf(const QString& savedFrom) const;
    // What is known now of the file of each of a page's told values, in their order, and a path still to
    // come waits from now on (see UnsureLinks::Account). A value that leads where its file was saved
    // already gets no file's path: it needs none.
    quint32 fatesOf(const Relink::UnsureList& told, const QString& folder,
                    std::vector<UnsureLinks::Fate>& fates) override;
    // The addresses whose rows ended without a file, shared with the pages' work: made anew only where
    // more ended, and then at most every 100 ms once they are many (what a page's work misses, its save
    // settles).
    std::shared_ptr<const QSet<QString>> endedFiles();
    // A page (numbered by fatesOf, or kNoPage) saved at path, with values still waiting.
    void pageSaved(quint32 page, const QString& path, const UnsureLinks::Waiting& waiting) override;

    // The pages to write again now that the crawl is over; the account starts anew.
    Work takeWork();
    void clear();

    // How many page numbers wait on files now (for the tests of its bound).
    qsizetype waitingLinks() const;

private:
    QString savedFile(QString from) const;
    UnsureLinks::Fate fateOfLocked(const QString& savedFrom) const;
    struct Entry;
    Entry& entryFor(const QString& savedFrom);
    // The page numbered page waits on entry's file, which the value at value of told leads to from folder
    // (or, where web, the page holds its address on the web); false: it need not, the file is there.
    bool waitOn(Entry& entry, const QString& folder, const Relink::UnsureList& told, qsizetype value,
                quint32 page, bool web);
    void clearLocked();

    mutable std::mutex m_lock;

    // What the crawl knows of each address (by save path text), and the pages waiting on its file.
    struct Waiters {
        QString expected; // where the waiting pages' paths lead
        QByteArray fallback;
        std::vector<quint32> onPath; // pages that hold the path
        std::vector<quint32> onWeb;  // pages that hold the web address
    };
    struct Entry {
        enum class State : quint8 { Pending, Saved, Moved, Ended };
        State state = State::Pending;
        bool plain = false; // saved under its plain name (see UnsureLinks::Fate::plain)
        QString file;       // saved: the file; moved: the save path text the address led to
        std::shared_ptr<Waiters> waiters;
    };
    // An address's save path text with its hash kept beside it: a lookup reads another key's text only
    // where the hashes are the same (the table is asked of every link of every page).
    struct Key {
        QString text;
        size_t hash = 0;
        Key(const QString& text) : text(text), hash(qHash(text, QHashSeed::globalSeed())) {}
        friend bool operator==(const Key& a, const Key& b) { return a.hash == b.hash && a.text == b.text; }
        // Made with the process's own seed already.
        friend size_t qHash(const Key& key, size_t) { return key.hash; }
    };
    QHash<Key, Entry> m_entries;
    // The addresses ended without a file, apart, to be shared with the pages' work.
    QSet<QString> m_ended;
    std::shared_ptr<const QSet<QString>> m_endedShared;
    bool m_endedChanged = false;
    QElapsedTimer m_endedSharedAge;
    // The saved pages that wait, by number less m_pageBase (a page whose save is under way has no path yet);
    // numbers go on rising when the account starts anew.
    std::vector<QString> m_pages;
    quint32 m_pageBase = 0;
};

// Writes each page of pages again with its changes: read once through its folder opened without following
// a link, as a regular file only and without waiting on it, written through a new file beside it renamed
// over it only while it is still the file read (its time of change and permissions kept). Only where a
// browser reads an address: the page's text keeps its bytes. Runs on any thread but the window's; the
// number of pages written.
int fixPages(const std::vector<PageFix>& pages, const std::vector<Change>& changes);

} // namespace SavedLinks
