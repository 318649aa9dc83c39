#pragma once

#include "ui_oneblock.h"

#include <QFrame>

// One position of a block set: a start position held in eV and shown in the
// row's unit (optionally relative to the edge, "R-300"), with the points and
// the step width of the block that starts here.
class OneBlock : public QFrame, public Ui_OneBlock
{
    Q_OBJECT

public:
    // Kinds: 0 first row (its labels title the set), 1 inner row, 2 end row.
    enum Kind { FirstRow = 0, InnerRow = 1, EndRow = 2 };

    explicit OneBlock(int kind, QWidget* parent = nullptr);

    void applyKind(int kind);

    void setRelative(bool relative);
    // Moves the row with the edge: its distance to the edge in eV stays.
    void setEdge(double e);
    // Sets the display unit only; showNode() shows it.
    void setUnit(int u) { m_unit = u; }
    // Reads the StartPos text as an edit of it would.
    void readStartPos();

    double startEnergy() const { return m_startEnergy; }
    double edgeEnergy() const { return m_edgeEnergy; }
    // The absolute start position in the row's unit (-1 in "deg" when the
    // crystal cannot reach it).
    double positionInUnit() const;
    // The Points text as an integer, 0 when it is no number.
    int points() const;
    // The Delta text as a number, 0 when it is no number.
    double delta() const;
    bool isRelative() const { return m_isRelative; }
    int unit() const { return m_unit; }

signals:
    void newPoints();
    void newDelta();

private slots:
    void startPosEdited();
    void pointsEdited();
    void deltaEdited();

public slots:
    void showNode();

private:
    void shareToolTips();

    int m_unit = 0;
    bool m_isRelative = false;
    double m_startEnergy = 0.0;
    double m_edgeEnergy = 0.0;
};

// Formats a position or step width as the rows show it: six significant
// digits, the shorter of fixed and exponent notation.
QString formatBlockNumber(double value);
