#pragma once
// The life of a link left unsure when its page is saved.
//
// A page is re-linked and saved as soon as it arrives, before most of the files it links: a value that
// reads as the path to a saved file may lead to no file once the crawl ends (its row fails or is
// skipped, lies past the depth, waits at a Stop; a redirect or a type's extension names the file
// otherwise). Its life, from the page's work to the end of the crawl:
//
//  1. Told (content room, Relink::Unsure, kept with the page's others in one Relink::UnsureList):
//     re-linking tells each value it wrote, or read, as a path to a file of the crawl, with its address
//     on the web and the address's save path text. A value whose
//     address the page's links do not take, or whose row ended without a file as far as the crawl knew
//     when the page's work began (Relink::Options::ended), is written as its web address at once
//     (Unsure::web).
//  2. Asked: as the page goes to its save (the worker, on the window's thread), for a value written as
//     its web address, whether another page asked for it (the queue's duplicate test); then, on the disk
//     pool just before the page is written, for each value what the crawl knows of its file so far
//     (Fate, from the Account): saved (where), ended without a file, or not yet known.
//  3. Settled (the save, on the disk pool, just before the page is written): a value whose file is known
//     is written in its final form then: the path to the file, or the web address where the file did
//     not come (a file already at the path, from this crawl or an earlier one, keeps it). What is still
//     unknown stays as re-linking wrote it and waits on its file: a path from the moment it is asked
//     (Fate::waits), the rest told to the Account as Waiting once the page is in place.
//  4. Waiting (the controller's SavedLinks::Ledger): per address, the pages that wait on its file, by
//     number, and the address's texts once. A file saved where the pages' paths already lead lets its
//     waiters go at once; what is kept to the end is a few bytes for each link still unsure, and the
//     texts of their addresses, bounded as the queue is.
//  5. Fixed (the end of a crawl or its Stop, SavedLinks::fixPages on the disk pool): only the pages that
//     name an address whose file did not come where they lead, or came after their save, are read and
//     written again, each once, spread over the disk threads; a quit meanwhile finishes them first.

#include "crawler/content/UnsureList.h"

#include <QByteArray>
#include <QString>

#include <vector>

namespace UnsureLinks {

// What the crawl knows, so far, of the file saved from an address (by its save path text).
struct Fate {
    enum class Kind : quint8 {
        Unknown, // its row is still to come, or under way, or its end was not told
        Saved,   // file is where it lies
        Ended,   // its row ended without saving a file
    };
    Kind kind = Kind::Unknown;
    QString file;
    // Saved from that very address, not through a redirect.
    bool direct = false;
    // Saved under its plain name (no type's extension, no other name the rule for existing files chose):
    // a value named so leads to it as written.
    bool plain = false;
    // Still to come, and the page waits on it already as the value stands (see Account::fatesOf).
    bool waits = false;
};

// The values of a saved page still unsure after its save, as the end of the crawl needs them to settle each:
// its place in the page's told list, and whether the page holds its address on the web (led to the file
// only if it comes) rather than the path.
struct Waiting {
    struct Value {
        qsizetype told = 0;
        bool web = false;
    };
    Relink::UnsureList told; // the page's told values (shared, not copied)
    std::vector<Value> values;
    bool empty() const { return values.empty(); }
};

// The crawl's account of saved files and of the saved pages waiting on them, as a page's save asks and
// tells it on the disk pool, just before and just after the page is written (the controller's
// SavedLinks::Ledger): safe on any thread.
class Account {
public:
    static constexpr quint32 kNoPage = 0xffffffffu;
    virtual ~Account() = default;
    // What is known now of the file of each of a page's told values, into fates in their order. A value the
    // page holds as a path, written below folder, whose file is still to come waits on it from now on
    // (Fate::waits), for the page this numbers (kNoPage: none waits), whose path its save tells once the page
    // is in place (pageSaved). A page whose save then fails is passed by at the end.
    virtual quint32 fatesOf(const Relink::UnsureList& told, const QString& folder, std::vector<Fate>& fates) = 0;
    // The page numbered page (or kNoPage) saved at path, whose values in waiting wait on their files too.
    virtual void pageSaved(quint32 page, const QString& path, const Waiting& waiting) = 0;
};

} // namespace UnsureLinks
