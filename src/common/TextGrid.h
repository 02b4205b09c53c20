#pragma once
// A two-dimensional array of texts with the bounds semantics the settings and lists use: bounds are the
// highest index of each dimension, row 0 and column 0 are kept empty by convention, and an index out of
// range throws OutOfBoundsException.

#include "common/Failures.h"

#include <QList>
#include <QString>

class TextGrid {
public:
    TextGrid(int rowBound = 0, int colBound = 0) { redim(rowBound, colBound); }

    // Changes the bounds, keeping the cells that still fit.
    void redim(int rowBound, int colBound) {
        if (rowBound < -1 || colBound < -1) throw OutOfBoundsException();
        QList<QList<QString>> next(rowBound + 1, QList<QString>(colBound + 1));
        for (int r = 0; r < qMin(int(m_cells.size()), rowBound + 1); ++r)
            for (int c = 0; c < qMin(int(m_cells[r].size()), colBound + 1); ++c) next[r][c] = m_cells[r][c];
        m_cells = std::move(next);
        m_colBound = colBound;
    }
    int rowBound() const { return int(m_cells.size()) - 1; }
    int colBound() const { return m_colBound; }

    const QString& at(int r, int c) const {
        check(r, c);
        return m_cells[r][c];
    }
    QString& at(int r, int c) {
        check(r, c);
        return m_cells[r][c];
    }
    void set(int r, int c, const QString& v) { at(r, c) = v; }

    // Appends one row after the last and returns its index.
    int appendRow() {
        m_cells.append(QList<QString>(m_colBound + 1));
        return rowBound();
    }
    void removeRow(int r) {
        check(r, 0);
        m_cells.removeAt(r);
    }
    bool operator==(const TextGrid& o) const { return m_colBound == o.m_colBound && m_cells == o.m_cells; }
    // Whether o is a copy of this grid that neither has changed since: they share their cells.
    bool sharesCells(const TextGrid& o) const {
        return m_colBound == o.m_colBound && m_cells.constData() == o.m_cells.constData();
    }

private:
    void check(int r, int c) const {
        if (r < 0 || r > rowBound() || c < 0 || c > m_colBound) throw OutOfBoundsException();
    }
    QList<QList<QString>> m_cells;
    int m_colBound = 0;
};
