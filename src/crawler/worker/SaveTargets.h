#pragma once
// Whether a file may be written where a crawl would save it: the one answer the header pass (from a
// head, before the fetch) and the save (on the disk pool, at the moment it places the file) both ask, and
// what the crawl knows of the folders it saves into.
//
// The answer (judge) is a pure function of the settings, what lies at the target and what the server says
// of its file: the rule for existing files ("overwrite if newer" and "just skip it" keep a file; the
// other two never do) and the size rules. It runs on any thread.
//
// The rest lives on the thread that made the engine (the window's thread), which it checks (a use from
// another thread stops the program: it would corrupt what the crawls share): the targets
// whose files are on their way into place (a name one of them takes is taken, as if the file were there),
// and the names of the folders the header pass asked about, so that a file costs one look into a set and
// not a look at the disk for each name its types could give it. A folder is read on the disk pool the
// first time a crawl asks about it; until its names are back the header pass is not asked for its files
// (the save decides alone), and from then on every name a save of the crawl takes there is added, so a
// file the crawl saved is seen as the disk would show it. A file another program puts there meanwhile goes
// unseen by the header pass, which costs a fetch it could have spared, never a file: the save looks at its
// target itself.

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QString>

#include <sys/stat.h>

#include <memory>
#include <optional>
#include <set>

class CrawlEngine;
class FolderHandle;
class QThread;
struct CrawlSettings;

class SaveTargets {
public:
    explicit SaveTargets(CrawlEngine& engine);
    ~SaveTargets();
    SaveTargets(const SaveTargets&) = delete;
    SaveTargets& operator=(const SaveTargets&) = delete;

    // ---- The answer --------------------------------------------------------------------------------------
    // What lies at a target: a file (or a name the crawl has taken for a file on its way), and its date.
    struct FileThere {
        bool exists = false;
        QDateTime modified; // invalid: unknown
    };
    struct Verdict {
        bool write = true;
        QString note; // why not, as the row shows it ("[Exists]", "[Older]", "[Too big]", ...)
    };
    // remoteModified: the server's date of its file (invalid: none sent). length: the file's size where it
    // is known before the fetch (a head's); without it the size rules are not asked.
    static Verdict judge(const CrawlSettings& settings, const FileThere& there,
                         const QDateTime& remoteModified, std::optional<qint64> length);
    // What lies at name in folder on the disk now (the name itself: a link leading nowhere counts; the date
    // is that of what a link leads to). Any thread but the window's.
    static FileThere lookAt(const FolderHandle& folder, const QString& name);
    // The same, from what a look at the name itself found (seen; null: nothing there).
    static FileThere lookAt(const FolderHandle& folder, const QString& name, const struct stat* seen);

    // What follows from the rules, for whoever has to plan around them:
    // whether what lies at the target can keep a file from being written ("overwrite if newer", "just
    // skip it"), so that it is worth a look before the fetch;
    static bool mayKeepFile(const CrawlSettings& settings);
    // whether a taken name makes the file go under the next free "name #k" ("retrieve and rename");
    static bool takesFreeName(const CrawlSettings& settings);
    // whether the rename into place may replace what lies at the target, given whether the judge saw a
    // file there: only where the rule replaces a file, and only one it saw ("overwrite", "overwrite if
    // newer" over an older file). Elsewhere a file that comes meanwhile is judged in its turn;
    static bool replacesAtRename(const CrawlSettings& settings, bool sawFile);
    // whether a size rule is on; the most bytes a body may bring and pass (-1: no bound); a body of which
    // bytes have arrived, its end still to come (see SizeRules::verdictSoFar).
    static bool sizeRulesOn(const CrawlSettings& settings);
    static qint64 sizeBound(const CrawlSettings& settings);
    static Verdict sizeSoFar(const CrawlSettings& settings, qint64 bytes);

    // ---- The crawl's own targets (the window's thread) --------------------------------------------------
    // A file of the crawl is on its way into target, dated modified.
    void onTheWay(const QString& target, const QDateTime& modified);
    // One file on its way into target arrived (or was given up).
    void arrived(const QString& target);
    // A file on its way into target, if any: what the crawl will have put there.
    FileThere pending(const QString& target) const;
    // A save of the crawl takes target's name: a folder read already has it from now on.
    void noteTaken(const QString& target);

    // For work off the window's thread that reports back to it: locks to this object while it lives.
    std::weak_ptr<SaveTargets*> handle() const { return m_self; }

    // ---- The folders' names (the window's thread) --------------------------------------------------------
    // A clock for the crawls: a folder read before a crawl's time is read again for it.
    static quint64 crawlClock();
    enum class Listing {
        Reading,  // being read on the disk pool (or just asked): nothing known yet
        Unlisted, // too large to keep, or unreadable: its names are looked for on the disk
        Listed,   // its names are known
    };
    // What is known of folder's names as read no earlier than since; starts a read where needed.
    Listing listing(const QString& folder, quint64 since);
    // For a Listed folder: whether a name that begins with start may be there (a long beginning may be
    // cut from the name: always), and whether name is there (in any case, as a folder ignoring case would
    // answer).
    bool mayHoldNameFrom(const QString& folder, const QString& start) const;
    bool holds(const QString& folder, const QString& name) const;

private:
    struct Folder;
    void checkHome() const;
    void namesRead(const QString& folder, quint64 readAt, bool whole, std::set<QByteArray> names);

    CrawlEngine& m_engine;
    QThread* const m_home; // the thread that made the engine
    // Shared with the reads out on the disk pool: they deliver only while this object lives.
    std::shared_ptr<SaveTargets*> m_self;
    struct Pending {
        int count = 0;
        QDateTime modified;
    };
    QHash<QString, Pending> m_pending;
    QHash<QString, std::shared_ptr<Folder>> m_folders;
    qsizetype m_names = 0;
};
