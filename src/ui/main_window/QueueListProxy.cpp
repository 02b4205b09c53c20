#include "ui/main_window/QueueListProxy.h"

void QueueListProxy::setHeading(int column, const QString& text) {
    m_headings.insert(column, text);
    Q_EMIT headerDataChanged(Qt::Horizontal, column, column);
}

void QueueListProxy::setColumnAlignment(int column, Qt::Alignment alignment) {
    m_alignments.insert(column, alignment);
    if (rowCount() > 0)
        Q_EMIT dataChanged(index(0, column), index(rowCount() - 1, column), {Qt::TextAlignmentRole});
}

QVariant QueueListProxy::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal) return {};
    if (role == Qt::DisplayRole) return m_headings.value(section);
    if (role == Qt::TextAlignmentRole && m_alignments.contains(section))
        return QVariant::fromValue(m_alignments.value(section) | Qt::AlignVCenter);
    return {};
}

QVariant QueueListProxy::data(const QModelIndex& index, int role) const {
    if (role == Qt::TextAlignmentRole && m_alignments.contains(index.column()))
        return int(m_alignments.value(index.column()) | Qt::AlignVCenter);
    return QIdentityProxyModel::data(index, role);
}
