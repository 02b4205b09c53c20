#pragma once
// How the two lists of the preferences window draw their rows: one palette (selected rows blue with
// white text, the others striped light grey and white, black text), and in the skip list the address
// column keeps a colour of its own, also in a selected row: "http://" blue and underlined, anything
// else orange. Every row is 20 pixels high, as the lists are designed: the font's own height would
// leave a row no taller than its text and clip the check boxes and the extensions beside them.

#include <QColor>
#include <QStyledItemDelegate>

class QAbstractItemView;

class PrefsListDelegate : public QStyledItemDelegate {
public:
    enum Kind { Map, Skip };
    static constexpr int kRowHeight = 20;
    PrefsListDelegate(Kind kind, QObject* parent);

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The stripes and the selection colour of a list.
    static void applyPalette(QAbstractItemView* view);

    struct CellText {
        QColor colour;
        bool underline;
    };
    // The text colour and underline of a cell, selected or not.
    CellText cellText(const QModelIndex& index, bool selected) const;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

private:
    Kind m_kind;
};
