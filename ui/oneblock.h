#pragma once

#include "schedule/entryvalue.h"

#include "ui_oneblock.h"

#include <QFrame>

// The form of one position of a block set: it shows a row value (a start
// position held in eV and shown in the row's unit, optionally relative to the
// edge, "R-300", with the points and the step width of the block that starts
// here) and writes every edit back to it.
class OneBlock : public QFrame, public Ui_OneBlock
{
    Q_OBJECT

public:
    // Kinds: 0 first row (its labels title the set), 1 inner row, 2 end row.
    enum Kind {
        FirstRow = BlockRowValue::FirstRow,
        InnerRow = BlockRowValue::InnerRow,
        EndRow = BlockRowValue::EndRow
    };

    explicit OneBlock(int kind, QWidget* parent = nullptr);

    void applyKind(int kind);
    // As a line of a table: the three fields side by side, their labels
    // above them; else one column, each label beside its field.
    void setTableLine(bool line);

    // Shows the row value and edits it from now on; nullptr goes back to the
    // row's own value. The value must outlive the binding.
    void bind(BlockRowValue* row);
    // Shows the bound value's texts again.
    void showRow();
    const BlockRowValue& value() const { return *m_row; }

    void setRelative(bool relative);
    // Moves the row with the edge: its distance to the edge in eV stays.
    void setEdge(double e);
    // Sets the display unit only; showNode() shows it.
    void setUnit(int u) { m_row->unit = u; }
    // Reads the StartPos text as an edit of it would.
    void readStartPos();

    double startEnergy() const { return m_row->startEnergy; }
    double edgeEnergy() const { return m_row->edgeEnergy; }
    // The absolute start position in the row's unit (-1 in "deg" when the
    // crystal cannot reach it).
    double positionInUnit() const { return m_row->positionInUnit(); }
    // The Points text as an integer, 0 when it is no number.
    int points() const { return m_row->points(); }
    // The Delta text as a number, 0 when it is no number.
    double delta() const { return m_row->delta(); }
    bool isRelative() const { return m_row->isRelative; }
    int unit() const { return m_row->unit; }

signals:
    void newPoints();
    void newDelta();
    // Any change of the row's value made through this form.
    void edited();

private slots:
    void startPosEdited();
    void pointsEdited();
    void deltaEdited();

public slots:
    void showNode();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void shareToolTips();
    // Makes each field as wide as the longest text it shows in the row's
    // unit, relative or absolute, and as its own text.
    void fitFields();

    BlockRowValue m_ownRow;
    BlockRowValue* m_row = &m_ownRow;

    // What each field's width was last fitted to, so that showing the same
    // row again costs nothing.
    struct FieldFit
    {
        QString text;
        int leastAdvance = 0; // of the longest text of the unit
        int leastWidth = 0; // the field's width for it
        bool fitted = false;
    };
    FieldFit m_fits[3]; // StartPos, Points, Delta
    int m_fitUnit = -1; // -1: not fitted to the fields' font and style yet
    bool m_fitRelative = false;
};
