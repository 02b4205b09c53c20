#pragma once
// The crawl queue: one row per queued address, in the order the addresses were queued, kept for the
// whole crawl. It is the only store of the queue; the main window shows it in its queue list and the
// crawl reads and writes it through the operations below.
//
// Columns: 16 text cells, named by QueueColumn (QueueColumn.h). The row picture travels as its name (see
// PictureNames.h); the window that shows the queue draws it.
//
// A row is kept compact, since a crawl keeps every row it queued: its address as UTF-8, the shown address
// and tag as references into it where they are part of it (they almost always are), and every other cell
// and the picture as the number of a text kept once per queue (states, statuses, types, sizes, numbers and
// referring pages repeat across rows). The cells are made into texts only when they are read.
//
// The state column is indexed as it is written, so finding the first row that is not done, the first
// waiting row, a worker's claims and the counters never scan the queue. Changes reach the attached views
// in batches (see flush()), so a queue of 100,000 rows stays responsive while workers write into it.

#include "crawler/worker/QueueColumn.h"

#include <QAbstractTableModel>
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <set>
#include <vector>

class QueueModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int ColumnCount = kQueueColumnCount;

    enum Role {
        TagRole = Qt::UserRole + 1, // the shown address: the cell tag
        DepthRole,                  // any column: the row's link depth
        ErrorRole,                  // any column: true when the status holds "[Error "
        PictureRole,                // the picture column: the row picture's name
    };

    enum class RowState { Pending, Claimed, Done, Cancelled, Other };

    explicit QueueModel(QObject* parent = nullptr);
    ~QueueModel() override;

    // ---- Qt model (what views see; row count lags behind count() until the next flush) --------------
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // ---- The list's operations -----------------------------------------------------------------------
    // Rows in the queue (appended rows count at once, whether or not views have been told yet).
    int count() const { return int(m_rows.size()); }
    // Appends a row whose first cell is firstCell and every other cell empty; returns its index.
    int appendRow(const QString& firstCell = QString());
    // Index of the row appended last (0 for the first row after removeAll()), -1 when empty.
    int lastIndex() const { return count() - 1; }
    void removeAll();

    // Cell access; a row or column outside the queue throws OutOfBoundsException.
    QString cell(int row, QueueColumn column) const { return cell(row, int(column)); }
    void setCell(int row, QueueColumn column, const QString& text) { setCell(row, int(column), text); }
    QString cell(int row, int column) const;
    void setCell(int row, int column, const QString& text);
    QString tag(int row) const;
    void setTag(int row, const QString& text);
    // The row picture's name; empty: none.
    QString picture(int row) const;
    void setPicture(int row, const QString& picture);
    qint64 depth(int row) const;

    // ---- State index (the state column, compared without regard to letter case)
    // -------------------------------
    RowState state(int row) const;
    // The worker number holding the row, or -1 when the row is not claimed.
    int claimant(int row) const;
    bool isDone(int row) const { return state(row) == RowState::Done; }
    bool isPending(int row) const { return state(row) == RowState::Pending; }
    int doneCount() const { return int(m_rows.size() - m_notDone.size()); }
    int pendingCount() const { return int(m_pending.size()); }
    // First row at or after from that is not done / waiting; -1 when there is none.
    int firstNotDoneFrom(int from) const;
    int firstPendingFrom(int from) const;
    // Rows held by worker number `worker` within [from, to], ascending.
    QList<int> claimsOf(int worker, int from, int to) const;
    // Every row held by a worker number, ascending (any worker).
    QList<int> claimedRows() const;

    // ---- Batched reporting ------------------------------------------------------------------------------
    // Tells the views about every change made since the last flush. Called by a short timer after the
    // first change; tests and the crawl's end call it directly.
    void flush();
    // How long changes are gathered before views hear of them.
    static constexpr int FlushIntervalMs = 100;

private:
    void check(int row, int column) const;
    void addToIndex(int row, RowState state, int worker);
    void removeFromIndex(int row);
    RowState classify(const QString& text, int* worker) const;
    void markDirty(int row);
    void scheduleFlush();
    void refreshMarkers();

    // A set of row numbers as a bitmap, with one summary bit per non-empty word: adding, removing and
    // finding the next member from a row take a few word operations however long the queue (every row
    // changes state several times, and a tree of 100,000 nodes costs a cache miss per level).
    class RowSet {
    public:
        void clear();
        void insert(int row);
        void erase(int row);
        int size() const { return m_size; }
        // The first member at or after from, -1 when there is none.
        int nextFrom(int from) const;

    private:
        std::vector<std::uint64_t> m_words;
        std::vector<std::uint64_t> m_summary;
        int m_size = 0;
    };

    // How a row's shown address and tag are kept: empty, the whole address / its last `length` characters
    // (UTF-8 bytes), or a text of their own in a side table (rare: the shown address never differs from the
    // address as the crawl writes it, the tag is the address's end).
    enum class Derived : std::uint8_t { Empty, FromAddress, Own };
    struct Row {
        QByteArray address;                       // the address column, UTF-8
        std::array<quint32, ColumnCount> texts{}; // text numbers of the other columns (0: empty)
        qint64 depth = 0;                         // the depth column as a number: 0 for seeded rows
        quint32 picture = 0;                      // text number of the picture's name
        quint32 tagLength = 0;                    // bytes of the address's end that make the tag
        Derived shown = Derived::Empty;
        Derived tag = Derived::Empty;
    };

    // The number of text (kept once, counted once more), and a number's release: a text no cell holds any
    // longer goes, so a status rewritten many times (a long download's progress) does not pile up.
    quint32 hold(const QString& text);
    void release(quint32 number);
    void replace(quint32& number, const QString& text);
    const QString& text(quint32 number) const { return m_texts[number].text; }
    QString addressOf(int row) const;
    QString shownOf(int row) const;
    QString tagOf(int row) const;
    void setAddress(int row, const QString& text);
    void setShown(int row, const QString& text);
    void setOwnTag(int row, const QString& text);

    // A deque: a queue growing to 100,000 rows never moves the rows it holds in one long stall.
    std::deque<Row> m_rows;
    // The texts rows share, each kept once while a cell holds it (number 0 is the empty text).
    struct SharedText {
        QString text;
        quint32 uses = 0;
        // As a state cell: classified once, when first written to the state column.
        bool classified = false;
        RowState state = RowState::Pending;
        int worker = -1;
    };
    std::vector<SharedText> m_texts;
    std::vector<quint32> m_freeNumbers;
    QHash<QString, quint32> m_textNumbers;
    QHash<int, QString> m_ownAddresses;
    QHash<int, QString> m_ownShown;
    QHash<int, QString> m_ownTags;
    std::vector<RowState> m_states;
    std::vector<int> m_claimants;
    RowSet m_notDone;
    RowSet m_pending;
    std::map<int, std::set<int>> m_claims; // worker number -> rows it holds
    QString m_doneFolded;
    QString m_cancelledFolded;
    QString m_errorMarker; // "[Error " in the current language

    int m_reportedRows = 0;
    int m_dirtyFirst = -1;
    int m_dirtyLast = -1;
    bool m_flushScheduled = false;
};
