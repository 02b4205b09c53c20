#pragma once
// The crawl queue as a table: a delegate paints the alternating, selected and failed rows and the
// file-type icon beside each address; the rows below the last queue row continue the stripes.

#include <QIcon>
#include <QStyledItemDelegate>
#include <QTableView>

#include <functional>

class QueueDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    // The icon of a file type for a column-2 tag (an address without its scheme, or empty).
    using IconLookup = std::function<QIcon(const QString& tag)>;

    explicit QueueDelegate(QObject* parent = nullptr);
    void setIconLookup(IconLookup lookup) { m_iconLookup = std::move(lookup); }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    IconLookup m_iconLookup;
    QString m_failureMarker;
};

class QueueView : public QTableView {
    Q_OBJECT
public:
    explicit QueueView(QWidget* parent = nullptr);

Q_SIGNALS:
    // A double-click anywhere in the list; the handler works on the selection, not on the place.
    void doublePressed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
};
