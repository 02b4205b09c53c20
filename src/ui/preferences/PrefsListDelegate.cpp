/*
 * Colours the rows by two routes that both take their values from PrefsRules: applyPalette sets
 * the stripes and the selection on the view itself, and initStyleOption then sets the text of each
 * cell as it is drawn, through cellText.
 */
#include "ui/preferences/PrefsListDelegate.h"

#include "ui/preferences/PrefsRules.h"

#include <QAbstractItemView>

PrefsListDelegate::PrefsListDelegate(Kind kind, QObject* parent) : QStyledItemDelegate(parent), m_kind(kind) {}

void PrefsListDelegate::applyPalette(QAbstractItemView* view) {
    QPalette pal = view->palette();
    // The same in active and inactive windows: the list shows no highlight of its own.
    for (auto group : {QPalette::Active, QPalette::Inactive}) {
        // Row numbers 0 and 1 stand for even and odd: Base gets the grey of even rows,
        // AlternateBase the white of odd ones, which the view draws only with alternating colours
        // on.
        pal.setColor(group, QPalette::Base, PrefsRules::rowBackground(false, 0));
        pal.setColor(group, QPalette::AlternateBase, PrefsRules::rowBackground(false, 1));
        pal.setColor(group, QPalette::Highlight, PrefsRules::rowBackground(true, 0));
        pal.setColor(group, QPalette::HighlightedText, PrefsRules::rowText(true));
        pal.setColor(group, QPalette::Text, PrefsRules::rowText(false));
    }
    view->setPalette(pal);
    view->setAlternatingRowColors(true);
}

QSize PrefsListDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    size.setHeight(kRowHeight);
    return size;
}

PrefsListDelegate::CellText PrefsListDelegate::cellText(const QModelIndex& index, bool selected) const {
    if (m_kind == Skip && index.column() == 1 && index.isValid()) {
        const PrefsRules::AddressStyle style = PrefsRules::skipAddressStyle(index.data().toString());
        return {style.colour, style.underline};
    }
    return {PrefsRules::rowText(selected), false};
}

void PrefsListDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const {
    QStyledItemDelegate::initStyleOption(option, index);
    const CellText text = cellText(index, option->state.testFlag(QStyle::State_Selected));
    for (auto group : {QPalette::Active, QPalette::Inactive}) {
        // Both roles get the same colour because a style draws selected text with HighlightedText;
        // with Text alone, a skip address would lose its own colour once its row is selected.
        option->palette.setColor(group, QPalette::Text, text.colour);
        option->palette.setColor(group, QPalette::HighlightedText, text.colour);
    }
    option->font.setUnderline(text.underline);
}
