#pragma once
// The queue as the list shows it: the crawl's rows unchanged, with the list's own header texts and
// column alignments on top, the row pictures drawn from their names and failed rows in the error colour.

#include <QHash>
#include <QIdentityProxyModel>

class QueueListProxy : public QIdentityProxyModel {
    Q_OBJECT
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    void setHeading(int column, const QString& text);
    void setColumnAlignment(int column, Qt::Alignment alignment);

    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    QHash<int, QString> m_headings;
    QHash<int, Qt::Alignment> m_alignments;
};
