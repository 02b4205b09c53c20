/*
 * Adds headings, alignments, pictures and the error colour to the source model's rows as they are
 * read. Headings and alignments are stored per column and announced to the views by signals; the
 * rest is worked out on each request.
 */
#include "ui/main_window/QueueListProxy.h"

#include "crawler/controller/QueueModel.h"
#include "ui/main_window/WindowPictures.h"

#include <QColor>
#include <QIcon>

namespace {
// The type and status of a failed row are drawn in this colour.
const QColor kErrorColour(0xC8, 0x34, 0x00);
} // namespace

void QueueListProxy::setHeading(int column, const QString& text) {
    m_headings.insert(column, text);
    Q_EMIT headerDataChanged(Qt::Horizontal, column, column);
}

void QueueListProxy::setColumnAlignment(int column, Qt::Alignment alignment) {
    m_alignments.insert(column, alignment);
    // Without rows the last index would be row -1, so an empty model sends no signal; the
    // alignment is read when rows appear.
    if (rowCount() > 0)
        Q_EMIT dataChanged(index(0, column), index(rowCount() - 1, column), {Qt::TextAlignmentRole});
}

QVariant QueueListProxy::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal) return {};
    if (role == Qt::DisplayRole) return m_headings.value(section);
    // Stored alignments are combined with vertical centring here, so callers need to give only the
    // horizontal part.
    if (role == Qt::TextAlignmentRole && m_alignments.contains(section))
        return QVariant::fromValue(m_alignments.value(section) | Qt::AlignVCenter);
    return {};
}

QVariant QueueListProxy::data(const QModelIndex& index, int role) const {
    switch (role) {
    case Qt::TextAlignmentRole:
        if (m_alignments.contains(index.column()))
            return int(m_alignments.value(index.column()) | Qt::AlignVCenter);
        break;
    case Qt::DecorationRole: {
        const QString name = QIdentityProxyModel::data(index, QueueModel::PictureRole).toString();
        const QIcon picture = WindowPictures::forName(name);
        // An empty value instead of a null icon tells the view that there is no picture, so no
        // room is kept for one.
        return picture.isNull() ? QVariant() : QVariant(picture);
    }
    case Qt::ForegroundRole: {
        const auto column = QueueColumn(index.column());
        if ((column == QueueColumn::Detail || column == QueueColumn::Status) &&
            QIdentityProxyModel::data(index, QueueModel::ErrorRole).toBool())
            return kErrorColour;
        return {};
    }
    default:
        break;
    }
    return QIdentityProxyModel::data(index, role);
}
