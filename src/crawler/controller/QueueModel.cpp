#include "crawler/controller/QueueModel.h"

#include "common/Failures.h"
#include "common/Texts.h"

#include <QTimer>

#include <bit>

QueueModel::QueueModel(QObject* parent) : QAbstractTableModel(parent) {
    refreshMarkers();
}

QueueModel::~QueueModel() = default;

void QueueModel::refreshMarkers() {
    m_doneFolded = Multilingua::kDone().toCaseFolded();
    m_cancelledFolded = Multilingua::kCancelled().toCaseFolded();
    m_errorMarker = QLatin1Char('[') + GenericStrings::kError() + QLatin1Char(' ');
}

// ---- Qt model ---------------------------------------------------------------------------------------------

int QueueModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_reportedRows;
}

int QueueModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant QueueModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_reportedRows || index.column() >= ColumnCount) return {};
    const QueueRow& r = m_rows[size_t(index.row())];
    const auto c = QueueColumn(index.column());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return r.cells[size_t(c)];
    case PictureRole:
        return c == QueueColumn::Picture && !r.picture.isEmpty() ? QVariant(r.picture) : QVariant();
    case TagRole:
        return c == QueueColumn::Shown ? QVariant(r.tag) : QVariant();
    case DepthRole:
        return r.depth;
    case ErrorRole:
        return r.cells[size_t(QueueColumn::Status)].contains(m_errorMarker, Qt::CaseInsensitive);
    default:
        return {};
    }
}

QVariant QueueModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    switch (QueueColumn(section)) {
    case QueueColumn::Picture:
        return Multilingua::kStatus();
    case QueueColumn::Shown:
        return QStringLiteral("URL");
    case QueueColumn::Detail:
        return Multilingua::kType();
    case QueueColumn::Status:
        return Multilingua::kSize();
    default:
        return QString();
    }
}

// ---- The list's operations --------------------------------------------------------------------------------

int QueueModel::appendRow(const QString& firstCell) {
    const int r = count();
    QueueRow row;
    row.cells[0] = firstCell;
    m_rows.push_back(std::move(row));
    m_states.push_back(RowState::Pending);
    m_claimants.push_back(-1);
    m_notDone.insert(r);
    m_pending.insert(r);
    scheduleFlush();
    return r;
}

void QueueModel::removeAll() {
    beginResetModel();
    m_rows.clear();
    m_states.clear();
    m_claimants.clear();
    m_notDone.clear();
    m_pending.clear();
    m_claims.clear();
    m_reportedRows = 0;
    m_dirtyFirst = m_dirtyLast = -1;
    endResetModel();
    refreshMarkers();
}

void QueueModel::check(int row, int column) const {
    if (row < 0 || row >= count() || column < 0 || column >= ColumnCount) throw OutOfBoundsException();
}

const QString& QueueModel::cell(int row, int column) const {
    check(row, column);
    return m_rows[size_t(row)].cells[size_t(column)];
}

void QueueModel::setCell(int row, int column, const QString& text) {
    check(row, column);
    QString& target = m_rows[size_t(row)].cells[size_t(column)];
    if (column == int(QueueColumn::State)) {
        removeFromIndex(row);
        target = text;
        int worker = -1;
        m_states[size_t(row)] = classify(text, &worker);
        m_claimants[size_t(row)] = worker;
        addToIndex(row, m_states[size_t(row)], worker);
    } else {
        target = text;
        // The workers keep a row's link depth in this column.
        if (column == int(QueueColumn::Depth)) m_rows[size_t(row)].depth = text.toLongLong();
    }
    markDirty(row);
}

const QString& QueueModel::tag(int row) const {
    check(row, 0);
    return m_rows[size_t(row)].tag;
}

void QueueModel::setTag(int row, const QString& text) {
    check(row, 0);
    m_rows[size_t(row)].tag = text;
    markDirty(row);
}

const QString& QueueModel::picture(int row) const {
    check(row, 0);
    return m_rows[size_t(row)].picture;
}

void QueueModel::setPicture(int row, const QString& picture) {
    check(row, 0);
    m_rows[size_t(row)].picture = picture;
    markDirty(row);
}

qint64 QueueModel::depth(int row) const {
    check(row, 0);
    return m_rows[size_t(row)].depth;
}

void QueueModel::setDepth(int row, qint64 depth) {
    setCell(row, QueueColumn::Depth, QString::number(depth));
}

const QueueRow& QueueModel::row(int row) const {
    check(row, 0);
    return m_rows[size_t(row)];
}

// ---- State index ------------------------------------------------------------------------------------------

QueueModel::RowState QueueModel::classify(const QString& text, int* worker) const {
    *worker = -1;
    if (text.isEmpty()) return RowState::Pending;
    // A worker number is plain decimal text (the most frequent write, so it is tested first, without
    // building a folded copy); anything else but the two end states is some other, unfinished state.
    if (text.size() <= 6) {
        bool ok = true;
        for (QChar ch : text)
            ok = ok && ch.unicode() >= '0' && ch.unicode() <= '9';
        if (ok) {
            *worker = text.toInt();
            return RowState::Claimed;
        }
    }
    const QString folded = text.toCaseFolded();
    if (folded == m_doneFolded) return RowState::Done;
    if (folded == m_cancelledFolded) return RowState::Cancelled;
    return RowState::Other;
}

void QueueModel::removeFromIndex(int row) {
    switch (m_states[size_t(row)]) {
    case RowState::Done:
        return;
    case RowState::Pending:
        m_pending.erase(row);
        break;
    case RowState::Claimed: {
        auto it = m_claims.find(m_claimants[size_t(row)]);
        if (it != m_claims.end()) {
            it->second.erase(row);
            if (it->second.empty()) m_claims.erase(it);
        }
        break;
    }
    default:
        break;
    }
    m_notDone.erase(row);
}

void QueueModel::addToIndex(int row, RowState state, int worker) {
    if (state == RowState::Done) return;
    m_notDone.insert(row);
    if (state == RowState::Pending) m_pending.insert(row);
    if (state == RowState::Claimed) m_claims[worker].insert(row);
}

QueueModel::RowState QueueModel::state(int row) const {
    check(row, int(QueueColumn::State));
    return m_states[size_t(row)];
}

int QueueModel::claimant(int row) const {
    check(row, int(QueueColumn::State));
    return m_claimants[size_t(row)];
}

int QueueModel::firstNotDoneFrom(int from) const {
    return m_notDone.nextFrom(qMax(0, from));
}

int QueueModel::firstPendingFrom(int from) const {
    return m_pending.nextFrom(qMax(0, from));
}

QList<int> QueueModel::claimsOf(int worker, int from, int to) const {
    QList<int> rows;
    auto it = m_claims.find(worker);
    if (it == m_claims.end()) return rows;
    for (auto r = it->second.lower_bound(from); r != it->second.end() && *r <= to; ++r)
        rows.append(*r);
    return rows;
}

QList<int> QueueModel::claimedRows() const {
    std::set<int> all;
    for (const auto& [worker, rows] : m_claims)
        all.insert(rows.begin(), rows.end());
    return QList<int>(all.begin(), all.end());
}

// ---- Row sets ------------------------------------------------------------------------------------------------

void QueueModel::RowSet::clear() {
    m_words.clear();
    m_summary.clear();
    m_size = 0;
}

void QueueModel::RowSet::insert(int row) {
    const size_t w = size_t(row) >> 6;
    if (w >= m_words.size()) {
        m_words.resize(w + 1, 0);
        m_summary.resize((m_words.size() + 63) >> 6, 0);
    }
    const std::uint64_t bit = std::uint64_t(1) << (row & 63);
    if (m_words[w] & bit) return;
    m_words[w] |= bit;
    m_summary[w >> 6] |= std::uint64_t(1) << (w & 63);
    ++m_size;
}

void QueueModel::RowSet::erase(int row) {
    const size_t w = size_t(row) >> 6;
    if (row < 0 || w >= m_words.size()) return;
    const std::uint64_t bit = std::uint64_t(1) << (row & 63);
    if (!(m_words[w] & bit)) return;
    m_words[w] &= ~bit;
    if (!m_words[w]) m_summary[w >> 6] &= ~(std::uint64_t(1) << (w & 63));
    --m_size;
}

int QueueModel::RowSet::nextFrom(int from) const {
    size_t w = size_t(from) >> 6;
    if (w >= m_words.size()) return -1;
    const std::uint64_t here = m_words[w] & (~std::uint64_t(0) << (from & 63));
    if (here) return int(w * 64 + size_t(std::countr_zero(here)));
    // The next non-empty word after w, found through the summary.
    ++w;
    size_t s = w >> 6;
    if (s >= m_summary.size()) return -1;
    std::uint64_t bits = m_summary[s] & (~std::uint64_t(0) << (w & 63));
    while (!bits) {
        if (++s >= m_summary.size()) return -1;
        bits = m_summary[s];
    }
    const size_t word = s * 64 + size_t(std::countr_zero(bits));
    return int(word * 64 + size_t(std::countr_zero(m_words[word])));
}

// ---- Batched reporting ------------------------------------------------------------------------------------

void QueueModel::markDirty(int row) {
    if (row >= m_reportedRows) return; // reported with its insertion
    if (m_dirtyFirst < 0 || row < m_dirtyFirst) m_dirtyFirst = row;
    if (row > m_dirtyLast) m_dirtyLast = row;
    scheduleFlush();
}

void QueueModel::scheduleFlush() {
    if (m_flushScheduled) return;
    m_flushScheduled = true;
    QTimer::singleShot(FlushIntervalMs, this, [this] {
        m_flushScheduled = false;
        flush();
    });
}

void QueueModel::flush() {
    if (m_dirtyFirst >= 0) {
        const int first = m_dirtyFirst;
        const int last = qMin(m_dirtyLast, m_reportedRows - 1);
        m_dirtyFirst = m_dirtyLast = -1;
        if (first <= last) Q_EMIT dataChanged(index(first, 0), index(last, ColumnCount - 1));
    }
    if (count() > m_reportedRows) {
        beginInsertRows(QModelIndex(), m_reportedRows, count() - 1);
        m_reportedRows = count();
        endInsertRows();
    }
}
