#pragma once
// The address list of the lists window (LB_Addresses): two columns, the first with the entry's check box
// and address, the second with its list name behind a pop-up marker. It paints its rows in the lists'
// one palette, edits a cell in place only when asked, and hands presses, double presses and drops to
// its window through the hooks below.

#include <QAbstractItemDelegate>
#include <QColor>
#include <QPointer>
#include <QTreeWidget>

#include <functional>

class QLineEdit;
class QMimeData;

class AddressListBox : public QTreeWidget {
    Q_OBJECT
public:
    explicit AddressListBox(QWidget* parent = nullptr);

    static constexpr int kRowHeight = 20;
    // The list-name cell: the marker's corner, the width a press on it is taken in, the text's start.
    static constexpr int kMarkerX = 0;
    static constexpr int kMarkerY = 3;
    static constexpr int kMarkerPressWidth = 15;
    static constexpr int kTextX = 14;
    static constexpr int kTextBaseline = 14;

    // The palette of the program's lists: a selected row, then even and odd rows.
    static QColor rowBackground(int row, bool selected);
    static QColor textColour(bool selected);

    // A press on a cell, with the press point from the cell's top-left corner; true consumes the press.
    std::function<bool(int row, int column, int x, int y)> cellPressed;
    // A double press, after the presses that make it up.
    std::function<void()> doublePressed;
    // Dropped files or text.
    std::function<void(const QMimeData* item)> dropObject;

    int rowCount() const { return topLevelItemCount(); }
    QTreeWidgetItem* row(int index) const { return topLevelItem(index); }
    // The indexes of the selected rows, top to bottom.
    QList<int> selectedRows() const;

    // Opens the cell for editing in place with the editor's whole text selected.
    void editCell(int row, int column);
    // The open in-place editor, or nullptr.
    QLineEdit* openEditor() const;
    // Writes what the open editor holds into its cell; the editor stays open.
    void commitOpenEditor();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;

private:
    friend class AddressListDelegate;
    QPointer<QLineEdit> m_editor;
};
