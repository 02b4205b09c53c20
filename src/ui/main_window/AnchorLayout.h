#pragma once
// Places widgets at fixed design rectangles and moves or stretches them with the edges they are
// anchored to. The design rectangles are given against a design size; when the layout's area differs,
// an edge anchored on one side keeps its distance to that side, and a widget anchored on both sides
// stretches by the difference. Nothing is ever clamped to the area, so a widget may lie partly or
// wholly outside it by design.

#include <QLayout>
#include <QList>
#include <QRect>
#include <QSize>

class AnchorLayout : public QLayout {
public:
    enum Anchor {
        Left = 1,
        Top = 2,
        Right = 4,
        Bottom = 8,
        // Not an edge: the widget's minimum and maximum size are held at the size it is placed at, so a
        // change of its own size hint (a label's new text) does not call for a new layout pass. Placing
        // never reads a widget's hints, so this changes nowhere a widget lies.
        Pinned = 16,
    };
    Q_DECLARE_FLAGS(Anchors, Anchor)

    AnchorLayout(QWidget* parent, QSize designSize);
    ~AnchorLayout() override;

    void addWidget(QWidget* w, const QRect& design, Anchors anchors);

    // Where a widget with this design rectangle and these anchors lies in an area of the given size.
    static QRect place(const QRect& design, Anchors anchors, QSize designSize, QSize area);

    QSize designSize() const { return m_designSize; }

    void addItem(QLayoutItem* item) override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    int count() const override { return int(m_entries.size()); }
    QSize sizeHint() const override { return m_designSize; }
    QSize minimumSize() const override { return {0, 0}; }
    void setGeometry(const QRect& rect) override;
    void invalidate() override;

private:
    struct Entry {
        QLayoutItem* item;
        QRect design;
        Anchors anchors;
    };
    QSize m_designSize;
    QList<Entry> m_entries;
    bool m_placing = false;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(AnchorLayout::Anchors)
