#pragma once
// How the two lists of the preferences window draw their rows: one palette (selected rows blue with
// white text, the others striped light grey and white, black text), and in the skip list the address
// column keeps a colour of its own, also in a selected row: "http://" blue and underlined, anything
// else orange.

#include <QColor>
#include <QStyledItemDelegate>

class QAbstractItemView;

class PrefsListDelegate : public QStyledItemDelegate {
public:
    enum Kind { Map, Skip };
    PrefsListDelegate(Kind kind, QObject* parent);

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
