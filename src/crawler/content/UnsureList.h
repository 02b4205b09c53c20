#pragma once
// What re-linking tells of each value it writes as a path to a file the crawl may never save (Unsure),
// and a page's told values kept together (UnsureList): see crawler/worker/UnsureLinks.h for their life.

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringView>

namespace Relink {

// A link that reads as the path to a saved file, whose name or presence the crawl learns only later: the
// file may never come (a failed row, a link past the depth, a crawl stopped, another site's file), or
// come under another name (one given the extension of the type its server is expected to send). Once
// the crawl has ended, a saved page whose such path leads to no file gets the path to the file the crawl
// saved from the address (savedFrom, as the saver names it before a type gives it an extension), or
// else the address on the web (fallback; empty: the path stays).
struct Unsure {
    QByteArray written;  // the value as re-linked (or as written, where it reads as the path already)
    QByteArray fallback; // the address in full: scheme, host and port as needed
    QString savedFrom;   // the address's save path text (see WebAddress::savePathText)
    // written names the file by its plain name, as the saver names it where the type the server sends
    // adds no extension (an address of the own server): once the crawl has saved that address under
    // that name, the path needs no look.
    bool named = false;
    // Whether the crawl's rules pass the address from this page, so that its links queue it unless it was
    // met before. Where not, addressKey is its key in the queue's duplicate test (PageLinks::addressKey):
    // the page alone never brings its file, and only another page that asked for it may.
    bool asked = true;
    QByteArray addressKey = {};
    // The page is written with fallback where written would stand: re-linking writes so every value the
    // page does not ask for (where fallback is known) when Options::unaskedToWeb is set. The save leads it
    // back to written where the crawl asked for the address before, or where its file is on the disk
    // already, and then clears this. A file may still come after (another page asks for it).
    bool web = false;
    bool operator==(const Unsure&) const = default;
};

// A page's told values, their texts back to back in two blocks (bytes and UTF-16), so that a page of many
// links costs a few allocations rather than three for each link, on the thread that makes them and on the
// one that lets them go. A copy shares the blocks until either is changed.
class UnsureList {
public:
    qsizetype size() const { return m_items.size(); }
    bool isEmpty() const { return m_items.isEmpty(); }
    void clear();

    void append(const Unsure& told);
    // A value read as its file's path already (written as it stands), below the folder whose save path
    // text is folderText and whose web address is folderWeb: its save path text is folderText + value, its
    // address on the web folderWeb + value. Asked, not written as its web address (see setAsked, setWeb).
    void appendKept(QByteArrayView value, QStringView folderText, QByteArrayView folderWeb, bool named);

    // The value at i in full (its texts copied).
    Unsure at(qsizetype i) const;
    QList<Unsure> toList() const;

    QByteArrayView written(qsizetype i) const { return bytes(m_items[i].written); }
    QByteArrayView fallback(qsizetype i) const { return bytes(m_items[i].fallback); }
    QByteArrayView addressKey(qsizetype i) const { return bytes(m_items[i].addressKey); }
    QStringView savedFrom(qsizetype i) const {
        const Span& s = m_items[i].savedFrom;
        return QStringView(m_texts).sliced(s.at, s.size);
    }
    // The save path text as a QString that reads the list's own block: for a lookup only, never kept (it
    // is good while the list is neither changed nor gone).
    QString savedFromText(qsizetype i) const;
    bool named(qsizetype i) const { return m_items[i].named; }
    bool asked(qsizetype i) const { return m_items[i].asked; }
    bool web(qsizetype i) const { return m_items[i].web; }
    // The value at i not asked for by the page: its key in the queue's duplicate test.
    void setAsked(qsizetype i, bool asked, QByteArrayView addressKey);
    void setWeb(qsizetype i, bool web) { m_items[i].web = web; }

private:
    struct Span {
        qsizetype at = 0;
        qsizetype size = 0;
    };
    struct Item {
        Span written, fallback, addressKey; // in m_bytes
        Span savedFrom;                     // in m_texts
        bool named = false;
        bool asked = true;
        bool web = false;
    };
    QByteArrayView bytes(const Span& s) const { return QByteArrayView(m_bytes).sliced(s.at, s.size); }
    Span put(QByteArrayView text);
    Span put(QByteArrayView first, QByteArrayView then);

    QByteArray m_bytes;
    QString m_texts;
    QList<Item> m_items;
};

} // namespace Relink
