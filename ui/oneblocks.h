#pragma once

#include "schedule/entryvalue.h"

#include <QFrame>
#include <QList>
#include <QStringList>
#include <QVector>

class OneBlock;
class QGridLayout;

// The form of an ordered set of block rows laid out left to right: n blocks
// use rows 0..n, row n holding only the end of the last block. It shows a set
// value and applies every edit to it; the set's rules keep each block's
// points and step width consistent with its width and convert the rows when
// the display unit changes.
class OneBlocks : public QFrame
{
    Q_OBJECT

public:
    explicit OneBlocks(QWidget* parent = nullptr);

    // Shows the set value and edits it from now on; nullptr goes back to the
    // set's own value. The value must outlive the binding.
    void bind(BlockSetValue* set);
    // Shows the bound value again: rows, kinds, visibility.
    void showSet();
    const BlockSetValue& value() const { return *m_set; }

    // The rows top to bottom, each a line of a small table (for a narrow
    // pane); else left to right.
    void setAsTable(bool table);
    bool isTable() const { return m_table; }

    // Releases any rows and builds maxBlocks + 1 new ones.
    void setup(int maxBlocks);
    // Shows rows 0..n (row n as the end row) and hides the rest; their
    // values stay. Needs 1 <= n <= maxBlocks; other counts are ignored.
    void setBlockCount(int n);
    // Shows every row in the unit; points stay, step widths follow.
    void setUnit(int unit);
    // Moves every row with the edge, keeping its distance to it.
    void setEdge(double e);
    // Shows every row relative to the edge ("R" form) or absolute.
    void setRelative(bool relative);
    // Loads a predefined set: n blocks, start texts read in eV ("R-300"),
    // points and step widths in eV; points follow the widths by truncation.
    void setBlocks(int n, const QStringList& starts, const QVector<int>& points,
        const QVector<double>& deltas);
    // Shows every row again (the lattice spacing may have changed).
    void showNodes();

    int blockCount() const { return m_set->blockCount; }
    int maxBlocks() const { return m_set->maxBlocks; }
    int rowCount() const { return m_rows.size(); }
    // Row i (0 <= i < rowCount()), or nullptr.
    OneBlock* row(int i) const { return m_rows.value(i, nullptr); }
    int unit() const { return m_set->unit; }
    double edgeEnergy() const { return m_set->edgeEnergy; }
    // Width of block i in the set's unit: end minus start; 0 without row i+1.
    double width(int i) const { return m_set->width(i); }

signals:
    // Any change of the set's value made through this form.
    void edited();

private slots:
    void noticedNewPoints();
    void noticedNewDelta();

private:
    int blockIndexOf(const QObject* sender) const;
    // Makes one form per row of the value, reusing those there are.
    void matchRows();
    void place(OneBlock* r, int i);
    void changed();

    QGridLayout* m_layout = nullptr;
    QList<OneBlock*> m_rows;
    BlockSetValue m_ownSet;
    BlockSetValue* m_set = &m_ownSet;
    bool m_table = false;
};
