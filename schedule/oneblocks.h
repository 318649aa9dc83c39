#pragma once

#include <QFrame>
#include <QList>
#include <QStringList>
#include <QVector>

class OneBlock;
class QGridLayout;

// An ordered set of block rows laid out left to right: n blocks use rows
// 0..n, row n holding only the end of the last block. The set keeps each
// block's points and step width consistent with the block's width and
// converts the rows when the display unit changes.
class OneBlocks : public QFrame
{
    Q_OBJECT

public:
    explicit OneBlocks(QWidget* parent = nullptr);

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

    int blockCount() const { return m_blockCount; }
    int maxBlocks() const { return m_maxBlocks; }
    int rowCount() const { return m_rows.size(); }
    // Row i (0 <= i < rowCount()), or nullptr.
    OneBlock* row(int i) const { return m_rows.value(i, nullptr); }
    int unit() const { return m_unit; }
    double edgeEnergy() const { return m_edgeEnergy; }
    // Width of block i in the set's unit: end minus start; 0 without row i+1.
    double width(int i) const;

private slots:
    void noticedNewPoints();
    void noticedNewDelta();

private:
    int blockIndexOf(const QObject* sender) const;
    void setDeltaFromPoints(int i, int points);
    void setPointsFromDelta(int i, double delta);

    QGridLayout* m_layout = nullptr;
    QList<OneBlock*> m_rows;
    int m_maxBlocks = 0;
    int m_blockCount = 0;
    int m_unit = 0;
    double m_edgeEnergy = 0.0;
};

// The number of steps of the given width in the span, truncated toward zero;
// a quotient that misses a whole number only by rounding noise counts as it.
// False when there is no finite answer.
bool pointsInSpan(double span, double delta, int& points);
