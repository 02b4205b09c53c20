/*
 * Keeps the crawl's queue as a table and finds unfinished, pending or claimed rows without reading
 * their texts. Cell texts are stored once in m_texts and counted, the rows holding only their
 * numbers; the address is kept in UTF-8, and the shown address and the tag are read out of it
 * where they match. Writing the State column classifies the text and moves the row between the
 * sets that the search methods use. Writes count at once for direct readers, while views learn of
 * them in batches through markDirty(), scheduleFlush() and flush().
 */
#include "crawler/controller/QueueModel.h"

#include "common/Failures.h"
#include "common/Texts.h"

#include <QAnyStringView>
#include <QTimer>
#include <QUtf8StringView>

#include <bit>

namespace {
// Bytes of text in UTF-8, without making the bytes.
qsizetype utf8Length(const QString& text) {
    // Counts by UTF-16 unit: "aé€" gives 1 + 2 + 3 = 6. A surrogate pair is one character of 4
    // bytes, so its second unit is skipped; a lone surrogate counts 3.
    qsizetype n = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (c < 0x80)
            n += 1;
        else if (c < 0x800)
            n += 2;
        else if (QChar::isHighSurrogate(c) && i + 1 < text.size() &&
                 QChar::isLowSurrogate(text.at(i + 1).unicode())) {
            n += 4;
            ++i;
        } else
            n += 3;
    }
    return n;
}
} // namespace

QueueModel::QueueModel(QObject* parent) : QAbstractTableModel(parent) {
    // Entry 0 stands for the empty text. hold() returns 0 for it without counting and release()
    // ignores 0, so it is never freed and must exist before any other entry.
    m_texts.push_back(SharedText{});
    refreshMarkers();
}

QueueModel::~QueueModel() = default;

void QueueModel::refreshMarkers() {
    // Folded once, so classify() has to fold only the text it is given. The error marker keeps its
    // case because data() searches for it without regard to case.
    m_doneFolded = Multilingua::kDone().toCaseFolded();
    m_cancelledFolded = Multilingua::kCancelled().toCaseFolded();
    m_errorMarker = QLatin1Char('[') + GenericStrings::kError() + QLatin1Char(' ');
}

// ---- Shared texts
// -------------------------------------------------------------------------------------------

quint32 QueueModel::hold(const QString& text) {
    if (text.isEmpty()) return 0;
    auto it = m_textNumbers.constFind(text);
    quint32 number = 0;
    if (it != m_textNumbers.constEnd()) {
        number = it.value();
    } else {
        // Numbers given back by release() are used before the table grows, so its size follows the
        // most different texts held at one time.
        if (m_freeNumbers.empty()) {
            number = quint32(m_texts.size());
            m_texts.push_back(SharedText{});
        } else {
            number = m_freeNumbers.back();
            m_freeNumbers.pop_back();
        }
        m_texts[number] = SharedText{text};
        m_textNumbers.insert(text, number);
    }
    ++m_texts[number].uses;
    return number;
}

void QueueModel::release(quint32 number) {
    if (number == 0) return;
    SharedText& shared = m_texts[number];
    if (--shared.uses > 0) return;
    // The entry's text is the lookup key, so it is removed before the entry is blanked. Blanking
    // also forgets the cached state, which belonged to the old text.
    m_textNumbers.remove(shared.text);
    shared = SharedText{};
    m_freeNumbers.push_back(number);
}

void QueueModel::replace(quint32& number, const QString& text) {
    // Held before the old one goes: the same text written again keeps its number.
    const quint32 next = hold(text);
    release(number);
    number = next;
}

// ---- Qt model ---------------------------------------------------------------------------------------------

int QueueModel::rowCount(const QModelIndex& parent) const {
    // Only announced rows count. Rows appended since the last flush() can be read and written
    // through cell() and setCell(), but a view must not see the count rise outside an insertion.
    return parent.isValid() ? 0 : m_reportedRows;
}

int QueueModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant QueueModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_reportedRows || index.column() >= ColumnCount) return {};
    const int row = index.row();
    const Row& r = m_rows[size_t(row)];
    const auto c = QueueColumn(index.column());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return cell(row, index.column());
    case PictureRole:
        // The picture set by setPicture() is kept apart from the text of the Picture column, which
        // the display role returns.
        return c == QueueColumn::Picture && r.picture != 0 ? QVariant(text(r.picture)) : QVariant();
    case TagRole:
        return c == QueueColumn::Shown ? QVariant(tagOf(row)) : QVariant();
    case DepthRole:
        return r.depth;
    case ErrorRole:
        return text(r.texts[size_t(QueueColumn::Status)]).contains(m_errorMarker, Qt::CaseInsensitive);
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
    // m_rows, m_states and m_claimants run parallel and must grow together. A new row starts
    // Pending with claimant -1, so it goes into the same two sets addToIndex() would choose.
    const int r = count();
    m_rows.emplace_back();
    m_rows.back().texts[0] = hold(firstCell);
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
    m_texts.clear();
    m_texts.push_back(SharedText{});
    m_freeNumbers.clear();
    m_textNumbers.clear();
    m_ownAddresses.clear();
    m_ownShown.clear();
    m_ownTags.clear();
    m_reportedRows = 0;
    // A flush scheduled earlier may still fire; without a dirty range it reports only rows
    // appended since the reset.
    m_dirtyFirst = m_dirtyLast = -1;
    endResetModel();
    // Read again only now that no entry is left whose cached state was decided by the previous
    // words.
    refreshMarkers();
}

void QueueModel::check(int row, int column) const {
    if (row < 0 || row >= count() || column < 0 || column >= ColumnCount) throw OutOfBoundsException();
}

QString QueueModel::addressOf(int row) const {
    const Row& r = m_rows[size_t(row)];
    // An empty byte array means either an empty address or one kept in m_ownAddresses; for the
    // first the lookup yields an empty text.
    if (r.address.isEmpty() && !m_ownAddresses.isEmpty()) return m_ownAddresses.value(row);
    return QString::fromUtf8(r.address);
}

QString QueueModel::shownOf(int row) const {
    const Row& r = m_rows[size_t(row)];
    switch (r.shown) {
    case Derived::FromAddress:
        return QString::fromUtf8(r.address);
    case Derived::Own:
        return m_ownShown.value(row);
    default:
        return QString();
    }
}

QString QueueModel::tagOf(int row) const {
    const Row& r = m_rows[size_t(row)];
    switch (r.tag) {
    case Derived::FromAddress:
        return QString::fromUtf8(r.address.constData() + (r.address.size() - qsizetype(r.tagLength)),
                                 qsizetype(r.tagLength));
    case Derived::Own:
        return m_ownTags.value(row);
    default:
        return QString();
    }
}

QString QueueModel::cell(int row, int column) const {
    check(row, column);
    switch (QueueColumn(column)) {
    case QueueColumn::Address:
        return addressOf(row);
    case QueueColumn::Shown:
        return shownOf(row);
    default:
        return text(m_rows[size_t(row)].texts[size_t(column)]);
    }
}

void QueueModel::setAddress(int row, const QString& text) {
    // The shown address and the tag that are read from the address keep what they showed.
    Row& r = m_rows[size_t(row)];
    // Both copies must be made before r.address changes below, because shownOf() and tagOf() still
    // read the old bytes.
    if (r.shown == Derived::FromAddress) {
        m_ownShown.insert(row, shownOf(row));
        r.shown = Derived::Own;
    }
    if (r.tag == Derived::FromAddress) setOwnTag(row, tagOf(row));
    m_ownAddresses.remove(row);
    // A text that UTF-8 cannot carry unchanged (a lone surrogate) is kept as it came.
    if (text.isValidUtf16()) {
        r.address = text.toUtf8();
    } else {
        r.address.clear();
        m_ownAddresses.insert(row, text);
    }
    // Own copies that agree with the new address are given up again, so nothing is stored twice.
    // value() hands setTag() a copy, which it needs because setOwnTag() removes the stored entry
    // before using the text.
    if (r.shown == Derived::Own && m_ownShown.value(row) == text) setShown(row, text);
    if (r.tag == Derived::Own) setTag(row, m_ownTags.value(row));
}

void QueueModel::setShown(int row, const QString& text) {
    Row& r = m_rows[size_t(row)];
    // Removed first, so m_ownShown has an entry for a row only while that row is marked Own.
    m_ownShown.remove(row);
    if (text.isEmpty()) {
        r.shown = Derived::Empty;
    } else if (!r.address.isEmpty() && QAnyStringView::equal(QUtf8StringView(r.address), text)) {
        r.shown = Derived::FromAddress;
    } else {
        r.shown = Derived::Own;
        m_ownShown.insert(row, text);
    }
}

void QueueModel::setOwnTag(int row, const QString& text) {
    Row& r = m_rows[size_t(row)];
    m_ownTags.remove(row);
    r.tag = text.isEmpty() ? Derived::Empty : Derived::Own;
    if (!text.isEmpty()) m_ownTags.insert(row, text);
}

void QueueModel::setCell(int row, int column, const QString& text) {
    check(row, column);
    Row& r = m_rows[size_t(row)];
    switch (QueueColumn(column)) {
    case QueueColumn::Address:
        setAddress(row, text);
        break;
    case QueueColumn::Shown:
        setShown(row, text);
        break;
    case QueueColumn::State: {
        // Must come before the write: removeFromIndex() finds the row's sets through m_states and
        // m_claimants, which still hold the old state.
        removeFromIndex(row);
        quint32& number = r.texts[size_t(column)];
        replace(number, text);
        // Taken after replace(), which may change the number and add an entry. The class is cached
        // with the shared text, so a state written to many rows is parsed once while it stays in
        // use.
        SharedText& shared = m_texts[number];
        if (!shared.classified) {
            shared.state = classify(text, &shared.worker);
            shared.classified = true;
        }
        m_states[size_t(row)] = shared.state;
        m_claimants[size_t(row)] = shared.worker;
        addToIndex(row, shared.state, shared.worker);
        break;
    }
    case QueueColumn::Depth:
        // The number is kept beside the text so depth() need not parse it; a text that is no
        // number gives 0.
        replace(r.texts[size_t(column)], text);
        // The workers keep a row's link depth in this column.
        r.depth = text.toLongLong();
        break;
    default:
        replace(r.texts[size_t(column)], text);
        break;
    }
    markDirty(row);
}

QString QueueModel::tag(int row) const {
    check(row, 0);
    return tagOf(row);
}

void QueueModel::setTag(int row, const QString& text) {
    check(row, 0);
    Row& r = m_rows[size_t(row)];
    const qsizetype length = utf8Length(text);
    // With the address "site/café.png" (14 bytes) and the tag "café.png" (9 bytes), from is 5, at
    // the "c", and only the length 9 is stored. A tag longer than the address makes from negative
    // and is kept as its own text.
    const qsizetype from = r.address.size() - length;
    // The address's end from a character's first byte on, read as the text, is the text.
    if (length > 0 && from >= 0 && (uchar(r.address.at(from)) & 0xC0) != 0x80 && text.isValidUtf16() &&
        QAnyStringView::equal(QUtf8StringView(r.address.constData() + from, length), text)) {
        m_ownTags.remove(row);
        r.tag = Derived::FromAddress;
        r.tagLength = quint32(length);
    } else {
        setOwnTag(row, text);
    }
    markDirty(row);
}

QString QueueModel::picture(int row) const {
    check(row, 0);
    return text(m_rows[size_t(row)].picture);
}

void QueueModel::setPicture(int row, const QString& picture) {
    check(row, 0);
    replace(m_rows[size_t(row)].picture, picture);
    markDirty(row);
}

qint64 QueueModel::depth(int row) const {
    check(row, 0);
    return m_rows[size_t(row)].depth;
}

// ---- State index ------------------------------------------------------------------------------------------

QueueModel::RowState QueueModel::classify(const QString& text, int* worker) const {
    *worker = -1;
    // Tested before the digits, because an empty text would pass that loop.
    if (text.isEmpty()) return RowState::Pending;
    // A worker number is plain decimal text (the most frequent write, so it is tested first, without
    // building a folded copy); anything else but the two end states is some other, unfinished state.
    if (text.size() <= 6) {
        // Six digits at most, so toInt() cannot overflow: "42" means claimed by worker 42, while a
        // longer number is not read as a worker.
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
    // A Done row is in no set. Cancelled and Other rows are in m_notDone alone, so
    // firstNotDoneFrom() still finds them but firstPendingFrom() does not.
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
            // Workers without rows are dropped, so m_claims lists only those that hold at least
            // one.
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
    // Mirrors removeFromIndex(): a set filled here must be cleared there, or a row would still be
    // found under its old state.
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
    // Raised to 0 because nextFrom() converts the row to an unsigned number. The result is -1 when
    // no such row follows.
    return m_notDone.nextFrom(qMax(0, from));
}

int QueueModel::firstPendingFrom(int from) const {
    return m_pending.nextFrom(qMax(0, from));
}

QList<int> QueueModel::claimsOf(int worker, int from, int to) const {
    QList<int> rows;
    auto it = m_claims.find(worker);
    if (it == m_claims.end()) return rows;
    // Both ends of the range are included, and the rows come in ascending order.
    for (auto r = it->second.lower_bound(from); r != it->second.end() && *r <= to; ++r)
        rows.append(*r);
    return rows;
}

QList<int> QueueModel::claimedRows() const {
    // Collected in an ordered set, so the rows ascend whichever worker holds them.
    std::set<int> all;
    for (const auto& [worker, rows] : m_claims)
        all.insert(rows.begin(), rows.end());
    return QList<int>(all.begin(), all.end());
}

// ---- Row sets
// ------------------------------------------------------------------------------------------------

void QueueModel::RowSet::clear() {
    m_words.clear();
    m_summary.clear();
    m_size = 0;
}

void QueueModel::RowSet::insert(int row) {
    // Row 200 is bit 8 of word 3 (3 * 64 + 8), and bit 3 of summary word 0 marks word 3 as
    // non-empty. The row must not be negative.
    const size_t w = size_t(row) >> 6;
    if (w >= m_words.size()) {
        m_words.resize(w + 1, 0);
        // One summary word per 64 words, rounded up: 65 words need 2.
        m_summary.resize((m_words.size() + 63) >> 6, 0);
    }
    const std::uint64_t bit = std::uint64_t(1) << (row & 63);
    // A row already present returns here, which keeps m_size exact.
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
    // The summary bit goes with the word's last row. nextFrom() relies on this: a set bit over an
    // empty word would make it return a row that is not in the set.
    if (!m_words[w]) m_summary[w >> 6] &= ~(std::uint64_t(1) << (w & 63));
    --m_size;
}

int QueueModel::RowSet::nextFrom(int from) const {
    size_t w = size_t(from) >> 6;
    if (w >= m_words.size()) return -1;
    // The mask hides rows below from. With rows 5 and 200 and from 10, nothing is left in word 0,
    // the summary leads to word 3, and the result is 3 * 64 + 8 = 200.
    const std::uint64_t here = m_words[w] & (~std::uint64_t(0) << (from & 63));
    if (here) return int(w * 64 + size_t(std::countr_zero(here)));
    // The next non-empty word after w, found through the summary.
    ++w;
    // The step to the next word may cross into the next summary word: w = 64 gives s = 1, and the
    // mask then keeps all bits.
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
    // One range covers all changes, with the unchanged rows between them: writes to rows 3 and 90
    // are reported as 3 to 90.
    if (m_dirtyFirst < 0 || row < m_dirtyFirst) m_dirtyFirst = row;
    if (row > m_dirtyLast) m_dirtyLast = row;
    scheduleFlush();
}

void QueueModel::scheduleFlush() {
    // Writes made while the timer runs join its batch without restarting it, so constant writing
    // cannot hold the report back.
    if (m_flushScheduled) return;
    m_flushScheduled = true;
    QTimer::singleShot(FlushIntervalMs, this, [this] {
        // Cleared before flush(), so writes made by receivers of its signals can schedule the next
        // one.
        m_flushScheduled = false;
        flush();
    });
}

void QueueModel::flush() {
    if (m_dirtyFirst >= 0) {
        const int first = m_dirtyFirst;
        const int last = qMin(m_dirtyLast, m_reportedRows - 1);
        // Cleared before the signal, so a write made by a receiver starts a new range instead of
        // being wiped out afterwards.
        m_dirtyFirst = m_dirtyLast = -1;
        if (first <= last) Q_EMIT dataChanged(index(first, 0), index(last, ColumnCount - 1));
    }
    if (count() > m_reportedRows) {
        beginInsertRows(QModelIndex(), m_reportedRows, count() - 1);
        // The count rises between the begin and end calls, as Qt's models require, so views find
        // the new rows once the insertion is announced as finished.
        m_reportedRows = count();
        endInsertRows();
    }
}
