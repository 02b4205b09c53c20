#pragma once
// The crawl queue: one row per queued address, in the order the addresses were queued, kept for the
// whole crawl. It is the only store of the queue; the main window shows it in its queue list and the
// crawl reads and writes it through the operations below.
//
// Columns: 16 text cells, named by QueueColumn (QueueColumn.h). The row picture travels as its name (see
// PictureNames.h); the window that shows the queue draws it.
//
// The state column is indexed as it is written, so finding the first row that is not done, the first
// waiting row, a worker's claims and the counters never scan the queue. Changes reach the attached views
// in batches (see flush()), so a queue of 100,000 rows stays responsive while workers write into it.

#include "crawler/worker/QueueColumn.h"

#include <QAbstractTableModel>
#include <QList>
#include <QString>

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <set>
#include <vector>

struct QueueRow {
    std::array<QString, kQueueColumnCount> cells;
    QString tag;      // cell tag of the shown address
    QString picture;  // name of the row picture, drawn in the picture column
    qint64 depth = 0; // link depth (the depth column as a number): 0 for seeded rows
};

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
    const QString& cell(int row, QueueColumn column) const { return cell(row, int(column)); }
    void setCell(int row, QueueColumn column, const QString& text) { setCell(row, int(column), text); }
    const QString& cell(int row, int column) const;
    void setCell(int row, int column, const QString& text);
    const QString& tag(int row) const;
    void setTag(int row, const QString& text);
    // The row picture's name; empty: none.
    const QString& picture(int row) const;
    void setPicture(int row, const QString& picture);
    qint64 depth(int row) const;
    void setDepth(int row, qint64 depth);
    const QueueRow& row(int row) const;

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

    // A deque: a queue growing to 100,000 rows never moves the rows it holds in one long stall.
    std::deque<QueueRow> m_rows;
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
